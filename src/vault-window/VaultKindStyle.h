#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "core/Brand.h"

#include <QColor>
#include <QString>

// How a capture's kind is presented everywhere in the vault window: its
// icon, its badge label, its accent (fills and large icons) and its text tint
// (small text and small icons), which follows the appearance.
namespace VaultKindStyle {

QString symbol(CaptureHistoryKind kind);      // "camera.viewfinder", "scroll", "video.fill"
QString badgeLabel(CaptureHistoryKind kind);  // "SCREENSHOT", "SCROLL SNIP", "VIDEO"
QColor accent(CaptureHistoryKind kind);
QColor textTint(CaptureHistoryKind kind, Brand::Appearance appearance);

// The short format of the capture's file: its extension upper-cased ("PNG",
// "MOV"), or "IMAGE" / "VIDEO" when the file name has none.
QString formatLabel(const CaptureHistoryRecord &record);

}  // namespace VaultKindStyle
