/*
 * Walks the raw bytes of an index once, front to back, and builds the records as it goes. The
 * array loop asks for one element at a time, an element fills its record field by field, and
 * strings and numbers are scanned at the bottom. All of them share one cursor, so each step must
 * leave it just past what it consumed. Two results are kept apart: a well-formed element that
 * makes no record gives an empty slot, while a Refused thrown at any depth abandons the whole
 * read.
 */
#include "capture/vault/CaptureHistoryIndexReader.h"

#include "capture/vault/CaptureIndexFields.h"
#include "capture/vault/Utf8Bytes.h"
#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace CaptureHistoryIndexReader {

namespace {

using namespace CaptureIndexFields;

// Thrown inside the parser for any input it does not take; caught in read().
struct Refused {};

// Holds pointers into the caller's buffer, so the buffer has to outlive the parser. The cursor
// only moves forward, which makes a parser good for a single document() call.
class Parser {
public:
    Parser(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    std::vector<std::optional<CaptureHistoryRecord>> document() {
        std::vector<std::optional<CaptureHistoryRecord>> elements;
        skipSpace();
        expect('[');
        skipSpace();
        // The empty array is handled apart because the loop demands an element after the bracket
        // and after each comma. `[1,]` is therefore refused: skipValue meets the `]` where a value
        // should begin.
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
        // Anything but white space after the closing bracket refuses the file, and the elements
        // already collected are dropped with it.
        if (m_p != m_end) throw Refused{};
        return elements;
    }

private:
    // Gives a NUL at the end of the input, so callers can test the next byte without a bounds
    // check. No branch takes a NUL as the start of a token, so a real one in the input is refused
    // just like a missing byte.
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
        // An element that is no object must still be valid JSON, and it keeps its place in the
        // list: `[7,{...}]` gives two slots, the first of them empty.
        if (peek() != '{') {
            skipValue(2);
            return std::nullopt;
        }
        ++m_p;
        CaptureHistoryRecord r;
        bool valid = true;
        // One bit per known field, so field 3 sets the value 8. Field indexes must stay below the
        // number of bits in an unsigned. Unknown keys leave no bit, so their repeats pass.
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
                // After the first value that does not fit, nothing more is assigned, but the loop
                // still runs to the closing brace: the cursor must reach the next element, and a
                // later syntax error must still refuse the file.
                if (valid) valid = assign(r, field, std::move(v));
            }
            skipSpace();
            const char c = next();
            if (c == '}') break;
            if (c != ',') throw Refused{};
        }
        // Every required bit has to be present. If the mask were 0b011 and `seen` 0b101, the AND
        // would give 0b001 and the slot would stay empty.
        if (!valid || (seen & kRequired) != kRequired) return std::nullopt;
        return r;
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
            // An array or object under a known key is checked for syntax and dropped; only its
            // kind reaches assign(). A byte that starts no value is refused in here.
            skipValue(3);
            v.kind = Kind::other;
        }
        return v;
    }

    void literal(Value &v) {
        auto match = [&](const char *word, size_t n) {
            // The length is compared first so that memcmp cannot read past the end. What follows
            // the word is left to the caller: in `nullx` it finds the `x` where a comma or a
            // closing bracket must stand.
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
        // The grammar is walked by hand because from_chars is looser and would take `1.` or `01`.
        // For `01` the walk stops after the zero, and the caller then refuses the `1` as a
        // separator.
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
            // `12` ends here as an integer, while `12.0` and `1e2` go on to the double below. So
            // does 9223372036854775808, one more than int64 holds.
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
            // Copied rather than read through a cast pointer, since the cursor may stand at any
            // alignment.
            std::memcpy(&x, m_p, 8);
            const uint64_t quote = x ^ (ones * '"');
            const uint64_t slash = x ^ (ones * '\\');
            // A byte is zero / below 0x20 when these set its high bit.
            const uint64_t hit = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((x - ones * 0x20) & ~x);
            // Take a quote: 0x22 ^ 0x22 is 0, subtracting 1 gives 0xFF, and the high bit survives
            // the mask. For `A` the XOR gives 0x63, and 0x62 & 0x9C is 0. A borrow can also mark a
            // byte above a real hit, so this only tells that the block holds a stop byte; the loop
            // below finds which one.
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
                // Without escapes the text is taken straight from the input, with no buffer in
                // between.
                if (!escaped) {
                    const char *stop = m_p++;
                    checkUtf8(run, stop);
                    return JsonAdapters::utf8Text(run, stop - run);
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
            // `run` marks the first byte not yet copied. For `a\nb` this appends `a`, the switch
            // appends the line feed, and the closing quote later appends `b`.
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
                    Utf8Bytes::append(bytes, cp);
                    break;
                }
                default:
                    throw Refused{};
            }
            run = m_p;
        }
        // Checked after joining, because the buffer mixes raw input bytes with decoded escapes.
        checkUtf8(bytes.constData(), bytes.constData() + bytes.size());
        return JsonAdapters::utf8Text(bytes.constData(), bytes.size());
    }

    static void checkUtf8(const char *begin, const char *end) {
        if (!Utf8Bytes::valid(reinterpret_cast<const unsigned char *>(begin),
                              reinterpret_cast<const unsigned char *>(end))) {
            throw Refused{};
        }
    }

    uint32_t hex4() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = next();
            // Makes room for the next four bits, high digit first: `00e9` runs through 0, 0, 0xE
            // and 0xE9. Fewer than four digits are refused.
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

    // Any JSON value, checked and thrown away; `depth` is the one an array
    // or object here would have. Past the shared bound the file goes to the
    // general path, which then refuses exactly the elements that are too deep.
    void skipValue(int depth) {
        const char c = peek();
        if (c == '"') {
            string();
        } else if (c == '{' || c == '[') {
            // Tested before descending, so this bound also limits how deep the recursion can go.
            // Plain values are not held to it.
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
                    // Keys are decoded only to check them; a key repeated inside a skipped object
                    // goes unnoticed.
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

    // The next unread byte. It never passes m_end, since each advance follows a check that enough
    // bytes are left.
    const char *m_p;
    const char *m_end;
};

}  // namespace

std::optional<std::vector<std::optional<CaptureHistoryRecord>>> read(const QByteArray &bytes) {
    try {
        Parser parser(bytes.constData(), bytes.constData() + bytes.size());
        // Only Refused is turned into nullopt; other exceptions, such as a failed allocation, pass
        // through to the caller.
        return parser.document();
    } catch (const Refused &) {
        return std::nullopt;
    }
}

}  // namespace CaptureHistoryIndexReader
