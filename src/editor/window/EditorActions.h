#pragma once

#include <functional>

// The six actions the editor's host hands to its view: the bars' buttons,
// the shortcuts and the inspector's quick actions all run these.
struct EditorActions {
    std::function<void()> onSave;
    std::function<void()> onCopy;
    std::function<void()> onCopyText;
    std::function<void()> onPin;
    std::function<void()> onUpload;
    std::function<void()> onClose;
};
