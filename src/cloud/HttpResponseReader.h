#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// Reads one HTTP/1.x response from the bytes a connection delivers, in
// whatever pieces they come: the status line, the header fields and the body
// framed by Content-Length, chunked transfer coding or the end of the
// connection. Interim 1xx answers are skipped. Pure logic: the connection
// feeds it and asks whether the answer is complete.
class HttpResponseReader {
public:
    // The header section, interim answers included, may not grow past this
    // (a peer that never ends its headers would otherwise fill memory).
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    // `headRequest`: the answer to HEAD has no body whatever its fields say.
    // A body longer than `maxBodyBytes` ends the answer with an error and
    // tooLarge(): it is refused at once, not read to its end (an endless one
    // has none). The whole answer (header section, interim answers, body,
    // chunk framing and trailers) may not pass maxAnswerBytes() either.
    HttpResponseReader(bool headRequest, qint64 maxBodyBytes);

    // Takes the next bytes; returns how many belong to this response (the
    // rest would be a next response's, which a client that sends one request
    // at a time never gets). Stops at the end of the response or at an error.
    qsizetype feed(QByteArrayView bytes);
    // The connection ended: completes a body that runs until the close.
    void endOfStream();

    bool isComplete() const { return m_state == State::done; }
    bool hasError() const { return m_state == State::error; }
    // True once any byte of the answer arrived.
    bool started() const { return m_started; }

    int status() const { return m_status; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    const QByteArray &body() const { return m_body; }
    // The answer passed its body's or its whole cap (an error).
    bool tooLarge() const { return m_tooLarge; }
    // Body bytes received so far.
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Bytes of this answer received so far, whatever part they belong to.
    qint64 answerBytes() const { return m_answerBytes; }
    // The body's cap, and beside it room for the fields and for the framing
    // of a chunked body and its trailers, which may take as much again.
    qint64 maxAnswerBytes() const { return 2 * kMaxHeaderBytes + 2 * m_maxBody; }
    // The connection may carry another request after this complete answer.
    bool keepAlive() const;

private:
    enum class State { statusLine, headers, body, chunkSize, chunkData, chunkDataEnd, trailers, done, error };
    enum class Framing { none, length, chunked, untilClose };

    bool takeLine(QByteArrayView &bytes, qsizetype &used, QByteArray &line);
    bool parseStatusLine(const QByteArray &line);
    void headersEnded();
    void keepBody(QByteArrayView bytes);
    const QByteArray *field(const QByteArray &name) const;

    bool m_head;
    qint64 m_maxBody;
    State m_state = State::statusLine;
    Framing m_framing = Framing::none;
    QByteArray m_line;
    qsizetype m_headerBytes = 0;
    bool m_started = false;
    int m_status = 0;
    int m_minorVersion = 1;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_left = 0;  // of the body (length) or of the current chunk
    QByteArray m_body;
    qint64 m_bodyBytes = 0;
    qint64 m_answerBytes = 0;
    bool m_tooLarge = false;
};
