#include "capture/vault/CaptureRelocationTexts.h"

namespace CaptureRelocationTexts {
namespace {

QString captures(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" capture") : QStringLiteral(" captures"));
}

}  // namespace

QString relocatedText(int relocated, bool copied) {
    return (copied ? QStringLiteral("Copied ") : QStringLiteral("Moved ")) + captures(relocated) +
           QStringLiteral(" to the new folder.");
}

QString stayedBehindText(int failed, bool copied) {
    return captures(failed) + QStringLiteral(" couldn't be ") +
           (copied ? QStringLiteral("copied") : QStringLiteral("moved")) +
           QStringLiteral(" and stayed in the old folder. The Capture Vault still shows them there.");
}

}  // namespace CaptureRelocationTexts
