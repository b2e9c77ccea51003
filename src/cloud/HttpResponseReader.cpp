/*
 * Parses one HTTP response as a state machine driven by feed(), which loops until its bytes run
 * out or the state is done or error. Line-based states collect their text through takeLine(),
 * which holds an unfinished line in m_line between calls. At the blank line after the fields,
 * headersEnded() picks the framing, which decides whether body bytes, chunks or nothing follow. A
 * body without a stated length is completed only by endOfStream(). The state is never reset after
 * the end, so each response needs a new reader.
 */
#include "cloud/HttpResponseReader.h"

#include <algorithm>
#include <utility>

namespace {

bool isDigits(QByteArrayView text) {
    // Empty text does not count as digits, so an empty Content-Length is refused.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a comma-separated field value names `token` (case-insensitive).
bool listHas(const QByteArray &value, QByteArrayView token) {
    for (const QByteArray &item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

HttpResponseReader::HttpResponseReader(bool headRequest, qint64 maxBodyBytes)
    : m_head(headRequest), m_maxBody(maxBodyBytes) {}

// With duplicate fields the first one wins. The pointer refers into m_headers and holds only while
// that list is unchanged.
const QByteArray *HttpResponseReader::field(const QByteArray &name) const {
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return &value;
    }
    return nullptr;
}

bool HttpResponseReader::keepAlive() const {
    if (!isComplete() || m_framing == Framing::untilClose) return false;
    const QByteArray *connection = field("Connection");
    // HTTP/1.0 closes unless keep-alive is named, while later minor versions stay open unless
    // close is named.
    if (m_minorVersion == 0) return connection && listHas(*connection, "keep-alive");
    return !connection || !listHas(*connection, "close");
}

// One CRLF- (or bare LF-) ended line, joined across feeds; false while the
// line is still incomplete.
bool HttpResponseReader::takeLine(QByteArrayView &bytes, qsizetype &used, QByteArray &line) {
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype take = end < 0 ? bytes.size() : end + 1;
    m_headerBytes += take;
    // Checked before the bytes are appended, so m_line never grows past the limit, even if no line
    // end comes.
    if (m_headerBytes > kMaxHeaderBytes) {
        m_state = State::error;
        return false;
    }
    m_line += bytes.first(take);
    bytes = bytes.sliced(take);
    used += take;
    if (end < 0) return false;
    m_line.chop(1);
    if (m_line.endsWith('\r')) m_line.chop(1);
    line = std::exchange(m_line, {});
    // Past the header section the limit is per line (chunk sizes, trailers);
    // the whole answer's cap bounds how many such lines come.
    if (m_state != State::statusLine && m_state != State::headers) m_headerBytes = 0;
    return true;
}

bool HttpResponseReader::parseStatusLine(const QByteArray &line) {
    // "HTTP/1.1 204 No Content"
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ') return false;
    // In "HTTP/1.1 204 No Content" the minor version is at index 7, the code at 9 to 11 and a
    // space at 12. A fourth digit, as in "2041", is refused below.
    const QByteArrayView code = QByteArrayView(line).sliced(9, 3);
    if (!isDigits(code) || (line.size() > 12 && line[12] != ' ')) return false;
    m_minorVersion = line[7] - '0';
    m_status = code.toByteArray().toInt();
    return m_status >= 100;
}

void HttpResponseReader::headersEnded() {
    // An interim answer (100 Continue and the like): the real one follows.
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        // m_headerBytes is not reset here, so a run of interim answers shares one header limit
        // with the final answer.
        m_headers.clear();
        m_status = 0;
        m_state = State::statusLine;
        return;
    }
    const QByteArray *transfer = field("Transfer-Encoding");
    const QByteArray *length = field("Content-Length");
    // The order matters: these answers have no body even if they carry a Content-Length, and
    // chunked coding takes precedence over a length when both are present. A 101 counts as final
    // and ends here.
    if (m_head || m_status == 204 || m_status == 304 || (m_status >= 100 && m_status < 200)) {
        m_framing = Framing::none;
    } else if (transfer && listHas(*transfer, "chunked")) {
        m_framing = Framing::chunked;
    } else if (length) {
        const QByteArray text = length->trimmed();
        // toLongLong() alone would accept a sign, so "-5" is stopped here, and a number too large
        // for 64 bits clears ok in the conversion.
        bool ok = isDigits(text);
        m_left = ok ? text.toLongLong(&ok) : 0;
        if (!ok) {
            m_state = State::error;
            return;
        }
        m_framing = Framing::length;
    } else {
        m_framing = Framing::untilClose;
    }
    switch (m_framing) {
        case Framing::none:
            m_state = State::done;
            break;
        case Framing::length:
            // An empty body must finish here, since feed() does not enter its loop without further
            // bytes.
            m_state = m_left == 0 ? State::done : State::body;
            break;
        case Framing::chunked:
            m_state = State::chunkSize;
            break;
        case Framing::untilClose:
            m_state = State::body;
            break;
    }
}

void HttpResponseReader::keepBody(QByteArrayView bytes) {
    // The count includes the piece that breaks the cap, but none of that piece is added to m_body.
    m_bodyBytes += bytes.size();
    if (m_bodyBytes > m_maxBody) {
        m_tooLarge = true;
        m_state = State::error;
        return;
    }
    m_body += bytes;
}

qsizetype HttpResponseReader::feed(QByteArrayView bytes) {
    qsizetype used = 0;
    if (!bytes.isEmpty()) m_started = true;
    if (m_state != State::done && m_state != State::error) {
        // Whatever the answer's parts, it ends at the whole cap: bytes past
        // it are never looked at.
        const qint64 room = maxAnswerBytes() - m_answerBytes;
        if (bytes.size() > room) {
            // The shortened piece fits the room, so the inner call does not recurse again. It also
            // adds to m_answerBytes, which is why this branch returns without counting. An answer
            // that ends within the room is still complete.
            const qsizetype taken = feed(bytes.first(qsizetype(room)));
            if (m_state != State::done && m_state != State::error) {
                m_tooLarge = true;
                m_state = State::error;
            }
            return taken;
        }
    }
    QByteArray line;
    while (!bytes.isEmpty() && m_state != State::done && m_state != State::error) {
        switch (m_state) {
            case State::statusLine:
                // An incomplete line has used up the bytes or set the error state, so this break
                // also ends the loop.
                if (!takeLine(bytes, used, line)) break;
                if (line.isEmpty()) break;  // stray blank lines before an answer are allowed
                m_state = parseStatusLine(line) ? State::headers : State::error;
                break;
            case State::headers: {
                if (!takeLine(bytes, used, line)) break;
                if (line.isEmpty()) {
                    headersEnded();
                    break;
                }
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) {
                    m_state = State::error;
                    break;
                }
                m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                break;
            }
            case State::body:
            case State::chunkData: {
                const bool open = m_framing == Framing::untilClose;
                // Never takes more than the body or chunk still needs, so bytes after it stay for
                // the next state or the caller.
                const qsizetype take = open ? bytes.size() : qsizetype(std::min<qint64>(m_left, bytes.size()));
                keepBody(bytes.first(take));
                bytes = bytes.sliced(take);
                used += take;
                // An open body has no count to reduce. After an error the lines below must not
                // run, or a piece that also used up m_left would overwrite the error state.
                if (open || m_state == State::error) break;
                m_left -= take;
                if (m_left == 0) m_state = m_state == State::body ? State::done : State::chunkDataEnd;
                break;
            }
            case State::chunkSize: {
                if (!takeLine(bytes, used, line)) break;
                // "1a2b;extension=value"
                const qsizetype extension = line.indexOf(';');
                const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
                // Fifteen hexadecimal digits are at most 60 bits and fit a qint64. For example
                // "1a2b" gives 6699 bytes.
                bool ok = !size.isEmpty() && size.size() <= 15;
                m_left = ok ? size.toLongLong(&ok, 16) : 0;
                // The conversion accepts a minus sign, so a negative size is caught here.
                if (!ok || m_left < 0) {
                    m_state = State::error;
                    break;
                }
                m_state = m_left == 0 ? State::trailers : State::chunkData;
                break;
            }
            case State::chunkDataEnd:
                if (!takeLine(bytes, used, line)) break;
                // The line end after the data must stand alone. Anything before it means the chunk
                // was longer than its stated size.
                m_state = line.isEmpty() ? State::chunkSize : State::error;
                break;
            case State::trailers:
                if (!takeLine(bytes, used, line)) break;
                // Trailer fields are read and dropped, and do not appear in headers().
                if (line.isEmpty()) m_state = State::done;
                break;
            case State::done:
            case State::error:
                break;
        }
    }
    m_answerBytes += used;
    return used;
}

// A close in any other unfinished state, even before the first byte, is an error because the
// answer was cut short. A completed answer is left as it is.
void HttpResponseReader::endOfStream() {
    if (m_state == State::body && m_framing == Framing::untilClose) {
        m_state = State::done;
    } else if (m_state != State::done) {
        m_state = State::error;
    }
}
