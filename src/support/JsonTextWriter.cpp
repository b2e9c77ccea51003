#include "support/JsonTextWriter.h"

#include "support/JsonFwd.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

void JsonTextWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_empty.empty()) return;
    if (!m_empty.back()) m_out += ',';
    m_empty.back() = false;
}

void JsonTextWriter::beginObject() {
    beforeValue();
    m_out += '{';
    m_empty.push_back(true);
}

void JsonTextWriter::endObject() {
    m_out += '}';
    m_empty.pop_back();
}

void JsonTextWriter::beginArray() {
    beforeValue();
    m_out += '[';
    m_empty.push_back(true);
}

void JsonTextWriter::endArray() {
    m_out += ']';
    m_empty.pop_back();
}

void JsonTextWriter::key(std::string_view name) {
    beforeValue();
    m_out += '"';
    m_out += name;
    m_out += "\":";
    m_afterKey = true;
}

void JsonTextWriter::number(double value) {
    beforeValue();
    if (!std::isfinite(value)) {
        m_finite = false;
        m_out += "null";
        return;
    }
    // The formatting dump() itself uses for a number held as a double.
    std::array<char, 64> buffer{};
    char *end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    m_out.append(buffer.data(), end);
}

void JsonTextWriter::integer(std::int64_t value) {
    beforeValue();
    m_out += std::to_string(value);
}

void JsonTextWriter::boolean(bool value) {
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonTextWriter::string(std::string_view utf8) {
    beforeValue();
    bool plain = true;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        m_out += '"';
        m_out += utf8;
        m_out += '"';
        return;
    }
    // Escapes, multi-byte characters and bytes that are no UTF-8: as dump()
    // writes them.
    m_out += Json(std::string(utf8)).dump(-1, ' ', false, Json::error_handler_t::replace);
}
