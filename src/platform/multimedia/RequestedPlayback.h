#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What a player on the media thread last said of itself.
struct PlaybackStatus {
    qint64 position = 0;
    qint64 duration = 0;
    bool playing = false;
    bool muted = false;
    bool atEnd = false;
    bool hasAudio = false;
    QString error;
    // How many requests the player had carried out when it said this.
    quint64 handled = 0;
};

// The main thread's view of a player that runs on another thread: what it
// last reported, with the requests it has not carried out yet laid over
// it. A caller that asks to play sees it playing at once, as it would with a
// player on its own thread; a report written before the player got to a
// request does not undo it. Each request is numbered; the player reports the
// number of the last one it carried out.
class RequestedPlayback {
public:
    // Each returns the request's number, for the player to report.
    quint64 askSource();
    quint64 askPlaying(bool playing);
    quint64 askStop();
    quint64 askPosition(qint64 ms);
    quint64 askMuted(bool muted);
    // Any other request (a rate): only numbered.
    quint64 ask();

    // A report; one older than an earlier report is ignored.
    void report(const PlaybackStatus &status);

    PlaybackStatus current() const;
    // Whether the player has carried out every request.
    bool settled() const { return m_reported.handled >= m_asked; }

private:
    template <typename T>
    struct Asked {
        T value;
        quint64 number;
    };

    PlaybackStatus m_reported;
    quint64 m_asked = 0;
    std::optional<Asked<bool>> m_playing;
    std::optional<Asked<qint64>> m_position;
    std::optional<Asked<bool>> m_muted;
    // A new file: nothing of the old one's length, sound or error holds.
    std::optional<quint64> m_source;
};
