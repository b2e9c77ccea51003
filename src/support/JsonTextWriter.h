#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes compact JSON text straight into a string, in the very bytes
// nlohmann::json's dump() gives for the same document (numbers through its
// own shortest round-trip formatting, strings through its escaping, invalid
// UTF-8 replaced), without building the document first. For large documents
// written often: building one costs several heap blocks per value and more
// time than writing its text. The caller writes a well-formed document
// (keys inside objects, values where they belong); this keeps the commas.
class JsonTextWriter {
public:
    explicit JsonTextWriter(std::string &out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A member's name: plain ASCII without quotes or backslashes.
    void key(std::string_view name);

    // A JSON number; a value that is not finite makes the document unfit
    // (see finite()) and is written as null, as dump() does.
    void number(double value);
    void integer(std::int64_t value);
    void boolean(bool value);
    // UTF-8 text.
    void string(std::string_view utf8);

    // False once a number that is not finite was written: JSON cannot hold it.
    bool finite() const { return m_finite; }

private:
    // Writes the comma before a value or member when one came before it.
    void beforeValue();

    std::string &m_out;
    // For each open object or array: whether nothing was written in it yet.
    std::vector<bool> m_empty;
    bool m_afterKey = false;
    bool m_finite = true;
};
