#include "capture/vault/CaptureHistoryIndexReader.h"

#include "support/BoundedJson.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace CaptureHistoryIndexReader {

namespace {

// Thrown inside the parser for any input it does not take; caught in read().
struct Refused {};

// The value of one member, as far as the record rules need it.
enum class Kind { null, boolean, string, integer, number, other };
struct Value {
    Kind kind = Kind::other;
    bool boolean = false;
    QString string;
    int64_t integer = 0;
    double number = 0;
};

// True when [p, end) is valid UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF), as the general parser requires.
bool validUtf8(const unsigned char *p, const unsigned char *end) {
    while (p < end) {
        // Eight ASCII bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

class Parser {
public:
    Parser(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    std::vector<std::optional<CaptureHistoryRecord>> document() {
        std::vector<std::optional<CaptureHistoryRecord>> elements;
        skipSpace();
        expect('[');
        skipSpace();
        if (peek() == ']') {
            ++m_p;
        } else {
            for (;;) {
                skipSpace();
                elements.push_back(element());
                skipSpace();
                const char c = next();
                if (c == ']') break;
                if (c != ',') throw Refused{};
            }
        }
        skipSpace();
        if (m_p != m_end) throw Refused{};
        return elements;
    }

private:
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    char next() {
        if (m_p >= m_end) throw Refused{};
        return *m_p++;
    }
    void expect(char c) {
        if (next() != c) throw Refused{};
    }
    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }

    // Depths as BoundedJson counts them: the array is 1, its elements 2.
    std::optional<CaptureHistoryRecord> element() {
        if (peek() != '{') {
            skipValue(2);
            return std::nullopt;
        }
        ++m_p;
        CaptureHistoryRecord r;
        bool valid = true;
        unsigned seen = 0;
        skipSpace();
        if (peek() == '}') {
            ++m_p;
            return std::nullopt;
        }
        for (;;) {
            skipSpace();
            const QString key = string();
            skipSpace();
            expect(':');
            skipSpace();
            const int field = fieldIndex(key);
            if (field < 0) {
                skipValue(3);
            } else {
                // A repeated key: leave the choice of value to the general parser.
                if (seen & (1u << field)) throw Refused{};
                seen |= 1u << field;
                Value v = value();
                if (valid) valid = assign(r, field, std::move(v));
            }
            skipSpace();
            const char c = next();
            if (c == '}') break;
            if (c != ',') throw Refused{};
        }
        constexpr unsigned required = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7);
        if (!valid || (seen & required) != required) return std::nullopt;
        return r;
    }

    // Field numbers follow the record's field order.
    static int fieldIndex(const QString &key) {
        static const char *const names[] = {"id",           "kind",       "title",       "caption",
                                            "filePath",     "createdAt",  "width",       "height",
                                            "duration",     "resolution", "fps",         "remoteURL",
                                            "originalPath", "ocrText",    "titleIsAuto", "captionIsAuto"};
        for (int i = 0; i < 16; ++i) {
            if (key == QLatin1String(names[i])) return i;
        }
        return -1;
    }

    // Applies one member; false when its type makes the record unreadable.
    static bool assign(CaptureHistoryRecord &r, int field, Value v) {
        const bool isNull = v.kind == Kind::null;
        auto optionalString = [&](std::optional<QString> &target) {
            if (isNull) return true;
            if (v.kind != Kind::string) return false;
            target = std::move(v.string);
            return true;
        };
        auto optionalInt = [&](std::optional<int64_t> &target) {
            if (isNull) return true;
            if (v.kind != Kind::integer) return false;
            target = v.integer;
            return true;
        };
        auto flag = [&](bool &target) {
            if (isNull) return true;
            if (v.kind != Kind::boolean) return false;
            target = v.boolean;
            return true;
        };
        switch (field) {
            case 0: {
                if (v.kind != Kind::string) return false;
                const auto id = JsonAdapters::parseUuidStrict(v.string);
                if (!id) return false;
                r.id = *id;
                return true;
            }
            case 1: {
                if (v.kind != Kind::string) return false;
                const auto kind = captureHistoryKindFromText(v.string);
                if (!kind) return false;
                r.kind = *kind;
                return true;
            }
            case 2:
                if (v.kind != Kind::string) return false;
                r.title = std::move(v.string);
                return true;
            case 3:
                return optionalString(r.caption);
            case 4:
                if (v.kind != Kind::string) return false;
                r.filePath = std::move(v.string);
                return true;
            case 5: {
                if (v.kind != Kind::integer && v.kind != Kind::number) return false;
                const double seconds = v.kind == Kind::integer ? static_cast<double>(v.integer) : v.number;
                const auto date = JsonAdapters::fromReferenceSeconds(seconds);
                if (!date) return false;
                r.createdAt = *date;
                return true;
            }
            case 6:
            case 7: {
                if (v.kind != Kind::integer) return false;
                (field == 6 ? r.width : r.height) = v.integer;
                return true;
            }
            case 8:
                return optionalInt(r.duration);
            case 9:
                return optionalString(r.resolution);
            case 10:
                return optionalInt(r.fps);
            case 11:
                return optionalString(r.remoteURL);
            case 12:
                return optionalString(r.originalPath);
            case 13:
                return optionalString(r.ocrText);
            case 14:
                return flag(r.titleIsAuto);
            case 15:
                return flag(r.captionIsAuto);
        }
        return false;
    }

    // A member's value (at depth 3 when it is an array or object).
    Value value() {
        Value v;
        const char c = peek();
        if (c == '"') {
            v.kind = Kind::string;
            v.string = string();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            number(v);
        } else if (c == 't' || c == 'f' || c == 'n') {
            literal(v);
        } else {
            skipValue(3);
            v.kind = Kind::other;
        }
        return v;
    }

    void literal(Value &v) {
        auto match = [&](const char *word, size_t n) {
            if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) throw Refused{};
            m_p += n;
        };
        if (peek() == 't') {
            match("true", 4);
            v.kind = Kind::boolean;
            v.boolean = true;
        } else if (peek() == 'f') {
            match("false", 5);
            v.kind = Kind::boolean;
        } else {
            match("null", 4);
            v.kind = Kind::null;
        }
    }

    // JSON number grammar; integers without fraction or exponent that fit
    // int64 are integers, everything else a finite double.
    void number(Value &v) {
        const char *start = m_p;
        if (peek() == '-') ++m_p;
        if (peek() == '0') {
            ++m_p;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++m_p;
        } else {
            throw Refused{};
        }
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            ++m_p;
            if (!(peek() >= '0' && peek() <= '9')) throw Refused{};
            while (peek() >= '0' && peek() <= '9') ++m_p;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_p;
            if (peek() == '+' || peek() == '-') ++m_p;
            if (!(peek() >= '0' && peek() <= '9')) throw Refused{};
            while (peek() >= '0' && peek() <= '9') ++m_p;
        }
        if (integral) {
            int64_t n = 0;
            const auto [ptr, ec] = std::from_chars(start, m_p, n);
            if (ec == std::errc() && ptr == m_p) {
                v.kind = Kind::integer;
                v.integer = n;
                return;
            }
            // Outside int64: the general parser reads it as unsigned or as a
            // double; either way no integer field takes it.
        }
        double d = 0;
        const auto [ptr, ec] = std::from_chars(start, m_p, d);
        if (ec != std::errc() || ptr != m_p || !std::isfinite(d)) throw Refused{};
        v.kind = Kind::number;
        v.number = d;
    }

    // Skips to the next byte that ends a plain run inside a string: a quote,
    // a backslash or a control character. Eight bytes at a time.
    void scanPlain() {
        constexpr uint64_t ones = 0x0101010101010101ULL;
        constexpr uint64_t highs = 0x8080808080808080ULL;
        while (m_end - m_p >= 8) {
            uint64_t x;
            std::memcpy(&x, m_p, 8);
            const uint64_t quote = x ^ (ones * '"');
            const uint64_t slash = x ^ (ones * '\\');
            // A byte is zero / below 0x20 when these set its high bit.
            const uint64_t hit = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((x - ones * 0x20) & ~x);
            if (hit & highs) break;
            m_p += 8;
        }
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"' || c == '\\' || c < 0x20) return;
            ++m_p;
        }
    }

    // A string, with escapes decoded; refuses control characters, bad
    // escapes, lone surrogates and invalid UTF-8.
    QString string() {
        expect('"');
        const char *run = m_p;
        QByteArray bytes;
        bool escaped = false;
        for (;;) {
            scanPlain();
            if (m_p >= m_end) throw Refused{};
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c < 0x20) throw Refused{};
            if (c == '"') {
                if (!escaped) {
                    const char *stop = m_p++;
                    checkUtf8(run, stop);
                    return QString::fromUtf8(run, stop - run);
                }
                bytes.append(run, m_p - run);
                ++m_p;
                break;
            }
            // A backslash: copy the run so far, then the escaped character.
            if (!escaped) {
                escaped = true;
                bytes.reserve(2 * (m_p - run) + 64);
            }
            bytes.append(run, m_p - run);
            ++m_p;
            switch (next()) {
                case '"':
                    bytes.append('"');
                    break;
                case '\\':
                    bytes.append('\\');
                    break;
                case '/':
                    bytes.append('/');
                    break;
                case 'b':
                    bytes.append('\b');
                    break;
                case 'f':
                    bytes.append('\f');
                    break;
                case 'n':
                    bytes.append('\n');
                    break;
                case 'r':
                    bytes.append('\r');
                    break;
                case 't':
                    bytes.append('\t');
                    break;
                case 'u': {
                    uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (next() != '\\' || next() != 'u') throw Refused{};
                        const uint32_t low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) throw Refused{};
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        throw Refused{};
                    }
                    appendUtf8(bytes, cp);
                    break;
                }
                default:
                    throw Refused{};
            }
            run = m_p;
        }
        checkUtf8(bytes.constData(), bytes.constData() + bytes.size());
        return QString::fromUtf8(bytes);
    }

    static void checkUtf8(const char *begin, const char *end) {
        if (!validUtf8(reinterpret_cast<const unsigned char *>(begin), reinterpret_cast<const unsigned char *>(end))) {
            throw Refused{};
        }
    }

    uint32_t hex4() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = next();
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                throw Refused{};
            }
        }
        return v;
    }

    static void appendUtf8(QByteArray &out, uint32_t cp) {
        if (cp < 0x80) {
            out.append(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.append(static_cast<char>(0xC0 | (cp >> 6)));
            out.append(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(static_cast<char>(0xE0 | (cp >> 12)));
            out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.append(static_cast<char>(0xF0 | (cp >> 18)));
            out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Any JSON value, checked and thrown away; `depth` is the one an array
    // or object here would have. Past the shared bound the file goes to the
    // general path, which then refuses exactly the elements that are too deep.
    void skipValue(int depth) {
        const char c = peek();
        if (c == '"') {
            string();
        } else if (c == '{' || c == '[') {
            if (depth > BoundedJson::kMaxDepth) throw Refused{};
            const char close = c == '{' ? '}' : ']';
            ++m_p;
            skipSpace();
            if (peek() == close) {
                ++m_p;
                return;
            }
            for (;;) {
                skipSpace();
                if (close == '}') {
                    string();
                    skipSpace();
                    expect(':');
                    skipSpace();
                }
                skipValue(depth + 1);
                skipSpace();
                const char d = next();
                if (d == close) break;
                if (d != ',') throw Refused{};
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            Value v;
            number(v);
        } else if (c == 't' || c == 'f' || c == 'n') {
            Value v;
            literal(v);
        } else {
            throw Refused{};
        }
    }

    const char *m_p;
    const char *m_end;
};

}  // namespace

std::optional<std::vector<std::optional<CaptureHistoryRecord>>> read(const QByteArray &bytes) {
    try {
        Parser parser(bytes.constData(), bytes.constData() + bytes.size());
        return parser.document();
    } catch (const Refused &) {
        return std::nullopt;
    }
}

}  // namespace CaptureHistoryIndexReader
