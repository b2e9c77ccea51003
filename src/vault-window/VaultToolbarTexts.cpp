/*
 * Builds the toolbar's count line and the wording of the clear-vault question from plain values,
 * with singular and plural forms chosen by hand and no state kept between calls.
 */
#include "vault-window/VaultToolbarTexts.h"

#include <QUrl>

namespace VaultToolbarTexts {

QString countText(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// With 12 and "340 MB" this gives "12 items • 340 MB"; an empty usage leaves out the separator
// too.
QString statsText(qint64 count, const QString &diskUsage) {
    if (diskUsage.isEmpty()) return countText(count);
    return countText(count) + QStringLiteral(" • ") + diskUsage;
}

ClearConfirmation clearConfirmation(qint64 count, const QString &diskUsage, const QString &host, int leftInPlace) {
    ClearConfirmation out;
    out.title = count == 1 ? QStringLiteral("Move your only capture to the Trash?")
                           : QStringLiteral("Move all %1 captures to the Trash?").arg(count);
    out.message = QStringLiteral("This empties the entire vault");
    if (!diskUsage.isEmpty()) out.message += QStringLiteral(" — ") + diskUsage + QStringLiteral(" of captures");
    // The host is joined on rather than filled in with arg(), so a percent sign in it is not taken
    // for a placeholder.
    out.message += QStringLiteral(
                       ". The files go to the Trash and can be recovered from there until you empty it. Anything "
                       "already uploaded to ") +
                   host + QStringLiteral(" stays online.");
    // Zero adds no sentence. The title and the button still count these captures, since their
    // records leave the vault as well.
    if (leftInPlace == 1) {
        out.message += QStringLiteral(" 1 capture saved outside the vault leaves it; its file stays in its folder.");
    } else if (leftInPlace > 1) {
        out.message +=
            QStringLiteral(" %1 captures saved outside the vault leave it; their files stay in their folders.")
                .arg(leftInPlace);
    }
    out.destructiveButton =
        count == 1 ? QStringLiteral("Move 1 Capture to Trash") : QStringLiteral("Move %1 Captures to Trash").arg(count);
    return out;
}

QString serviceHost(const QString &baseAddress) {
    // Only the host is kept, without scheme, port or path. An empty address, or a bare name
    // without a scheme, which QUrl reads as a path, has no host and gets the general wording.
    const QString host = QUrl(baseAddress.trimmed()).host();
    return host.isEmpty() ? QStringLiteral("the Quibra service") : host;
}

}  // namespace VaultToolbarTexts
