/*
 * Maps the session's desktop name to a backend object. desktopFor() makes the choice and make()
 * builds the result, with a backend that carries a readable reason when the desktop is not
 * supported, so callers get an object in every case.
 */
#include "platform/desktop/DndBackendChooser.h"

#include "platform/desktop/GnomeDndBackend.h"
#include "platform/desktop/KdeDndBackend.h"
#include "platform/desktop/UnavailableDndBackend.h"
#include "platform/desktop/XfceDndBackend.h"

#include <QStringList>

namespace DndBackendChooser {

Desktop desktopFor(const QString &xdgCurrentDesktop) {
    const QStringList entries = xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts);
    // The order of the list decides, not the order of the comparisons: "KDE:GNOME" gives kde,
    // while "ubuntu:GNOME" passes over "ubuntu" and gives gnome. An empty value has no entries and
    // is unsupported.
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0) return Desktop::gnome;
        if (entry.compare(QStringLiteral("KDE"), Qt::CaseInsensitive) == 0) return Desktop::kde;
        if (entry.compare(QStringLiteral("XFCE"), Qt::CaseInsensitive) == 0) return Desktop::xfce;
    }
    return Desktop::unsupported;
}

QString unsupportedReason(const QString &xdgCurrentDesktop) {
    QString reason = QStringLiteral("Automatic Do Not Disturb works with GNOME, KDE Plasma and Xfce.");
    // The message quotes the whole list rather than one entry, cut to 64 characters to keep it
    // short.
    const QString desktop = xdgCurrentDesktop.trimmed();
    if (desktop.isEmpty())
        reason += QStringLiteral(" This session doesn't name its desktop.");
    else
        reason += QStringLiteral(" This desktop (%1) isn't one of them.").arg(desktop.left(64));
    return reason;
}

std::unique_ptr<DndBackend> make(const QString &xdgCurrentDesktop) {
    switch (desktopFor(xdgCurrentDesktop)) {
        case Desktop::gnome:
            return std::make_unique<GnomeDndBackend>();
        case Desktop::kde:
            return std::make_unique<KdeDndBackend>();
        case Desktop::xfce:
            return std::make_unique<XfceDndBackend>();
        case Desktop::unsupported:
            break;
    }
    return std::make_unique<UnavailableDndBackend>(unsupportedReason(xdgCurrentDesktop));
}

std::unique_ptr<DndBackend> makeForThisDesktop() {
    // An unset variable reads as an empty string and so ends in the unsupported case.
    return make(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

}  // namespace DndBackendChooser
