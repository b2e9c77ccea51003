#pragma once

#include "vault-window/DetailEditor.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultRecordViews.h"

class CaptureHistoryManager;
class QWidget;
class VaultDetailPane;
class VaultSidebar;
class VaultToolbar;

// The vault window's parts laid out on the sidebar material: the toolbar
// across the top and, under a hairline, the sidebar beside the detail pane.
namespace VaultWindowLayout {

struct Parts {
    VaultToolbar *toolbar = nullptr;
    VaultSidebar *sidebar = nullptr;
    VaultDetailPane *detail = nullptr;
    VaultRecordViews *views = nullptr;  // only from buildFor()
};

// What the window shows while its parts are being made: the sidebar
// material they are laid out on, so the window opens in its own colours.
QWidget *placeholder();

// Makes the parts as children of `window` and lays them out in it; the
// detail pane saves edited details through `onSave` and shows `images`.
Parts build(QWidget &window, DetailEditor::SaveHandler onSave, PreviewArea::Images images);

// The parts showing `history`: previews and list thumbnails from its
// thumbnail cache, edited details saved to it, the list and grid in the
// sidebar with the upload marks `status` gives.
Parts buildFor(QWidget &window, CaptureHistoryManager &history,
               std::function<RecordRowDelegate::Status(const CaptureHistoryRecord &)> status);

}  // namespace VaultWindowLayout
