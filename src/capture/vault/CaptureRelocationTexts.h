#pragma once

#include <QString>

// What the user is told when captures follow a new save folder.
namespace CaptureRelocationTexts {

// "Moved 3 captures to the new folder." (or "Copied …").
QString relocatedText(int relocated, bool copied);
// "2 captures couldn't be moved and stayed in the old folder. …"
QString stayedBehindText(int failed, bool copied);

}  // namespace CaptureRelocationTexts
