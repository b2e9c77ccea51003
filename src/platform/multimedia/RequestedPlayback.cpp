#include "platform/multimedia/RequestedPlayback.h"

quint64 RequestedPlayback::ask() {
    return ++m_asked;
}

quint64 RequestedPlayback::askSource() {
    const quint64 number = ask();
    m_source = number;
    // A player given a file stops, at its start.
    m_playing = Asked<bool>{false, number};
    m_position = Asked<qint64>{0, number};
    return number;
}

quint64 RequestedPlayback::askPlaying(bool playing) {
    const quint64 number = ask();
    m_playing = Asked<bool>{playing, number};
    return number;
}

quint64 RequestedPlayback::askStop() {
    const quint64 number = askPlaying(false);
    m_position = Asked<qint64>{0, number};
    return number;
}

quint64 RequestedPlayback::askPosition(qint64 ms) {
    const quint64 number = ask();
    m_position = Asked<qint64>{ms, number};
    return number;
}

quint64 RequestedPlayback::askMuted(bool muted) {
    const quint64 number = ask();
    m_muted = Asked<bool>{muted, number};
    return number;
}

void RequestedPlayback::report(const PlaybackStatus &status) {
    if (status.handled < m_reported.handled) return;
    m_reported = status;
    const auto done = [&status](const auto &asked) { return asked && asked->number <= status.handled; };
    if (done(m_playing)) m_playing.reset();
    if (done(m_position)) m_position.reset();
    if (done(m_muted)) m_muted.reset();
    if (m_source && *m_source <= status.handled) m_source.reset();
}

PlaybackStatus RequestedPlayback::current() const {
    PlaybackStatus shown = m_reported;
    if (m_source) {
        shown.duration = 0;
        shown.hasAudio = false;
        shown.error.clear();
    }
    if (m_playing) shown.playing = m_playing->value;
    if (m_position) shown.position = m_position->value;
    if (m_muted) shown.muted = m_muted->value;
    // Played to the end no more once asked to play, to seek or to load.
    if (m_source || m_position || (m_playing && m_playing->value)) shown.atEnd = false;
    return shown;
}
