#pragma once

#include <optional>
#include <string>

struct EditorEdits;

// The edits document as compact JSON text, written straight from the edits:
// the same bytes as dumping EditorEdits::toJson(), in a fraction of the time
// and without its heap blocks (10,000 arrows, 3 MB of text: about 70 ms and
// 40 MB of short-lived blocks through the document). nullopt when a number
// is not finite, as JsonAdapters::dumpChecked().
namespace EditsText {

std::optional<std::string> write(const EditorEdits &edits);

}  // namespace EditsText
