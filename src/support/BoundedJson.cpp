#include "support/BoundedJson.h"

namespace BoundedJson {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Position after the string that starts at the quote at `i`, or text.size()
// when it never ends. Only quote and backslash matter for finding the end.
size_t skipString(std::string_view text, size_t i) {
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            return i + 1;
        }
    }
    return text.size();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

int nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = skipString(text, i);
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return limit + 1;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
        ++i;
    }
    return deepest;
}

Json parse(std::string_view text, int maxDepth, size_t maxBytes) {
    if (text.size() > maxBytes) return Json(Json::value_t::discarded);
    if (nestingDepth(text, maxDepth) > maxDepth) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

Json parseDroppingDeep(std::string_view text, int maxDepth, size_t maxBytes) {
    if (text.size() > maxBytes) return Json(Json::value_t::discarded);
    if (nestingDepth(text, maxDepth) <= maxDepth) return Json::parse(text.begin(), text.end(), nullptr, false);
    // The callback's depth counts the outermost value as 0; an array or
    // object that starts below the bound is skipped with everything in it.
    const Json::parser_callback_t keep = [maxDepth](int depth, Json::parse_event_t event, Json &) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            return depth < maxDepth;
        return true;
    };
    return Json::parse(text.begin(), text.end(), keep, false);
}

ArrayScan forEachArrayElement(std::string_view text, const std::function<void(std::string_view, bool)> &element,
                              int maxDepth) {
    ArrayScan scan;
    size_t i = 0;
    if (text.substr(0, 3) == std::string_view("\xEF\xBB\xBF", 3)) i = 3;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '[') return scan;
    scan.isArray = true;
    ++i;

    // Depth inside the current element; the array itself is one level more.
    int depth = 0;
    int deepest = 0;
    size_t start = i;
    bool sawElement = false;  // a comma was seen, so an element must follow
    auto finish = [&](size_t end) {
        const std::string_view bytes = trimmed(text.substr(start, end - start));
        if (!bytes.empty() || sawElement) element(bytes, deepest + 1 > maxDepth);
        depth = deepest = 0;
        start = end + 1;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = skipString(text, i);
            continue;
        }
        if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            if (depth > 0) {
                --depth;
            } else if (c == ']') {
                finish(i);
                ++i;
                while (i < text.size() && isSpace(text[i])) ++i;
                scan.closed = i == text.size();
                return scan;
            }
        } else if (c == ',' && depth == 0) {
            finish(i);
            sawElement = true;
        }
        ++i;
    }
    // Cut off: the last element counts only when it is a complete array or
    // object (a number or word there may be cut short too).
    const std::string_view rest = trimmed(text.substr(std::min(start, text.size())));
    if (depth == 0 && !rest.empty() && (rest.back() == '}' || rest.back() == ']'))
        element(rest, deepest + 1 > maxDepth);
    return scan;
}

}  // namespace BoundedJson
