#pragma once

#include "vault-window/VaultWindowServices.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>
#include <optional>

class CaptureHistoryManager;
class QSettings;

// What the Capture Vault window's content works with: the window's
// services, the store it shows and where its layout choice is kept; the
// calendar parts are for tests.
struct CaptureHistoryViewServices : VaultWindowServices {
    CaptureHistoryViewServices(CaptureHistoryManager &h, QSettings &s, VaultWindowServices window = {})
        : VaultWindowServices(std::move(window)), history(h), store(s) {}
    CaptureHistoryManager &history;
    QSettings &store;  // holds "vaultViewMode"
    // "Now" for the date sections; the system clock otherwise.
    std::function<QDateTime()> clock;
    // The calendar's locale and zone; the system's otherwise.
    std::optional<QLocale> locale;
    std::optional<QTimeZone> zone;
};
