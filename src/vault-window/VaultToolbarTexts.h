#pragma once

#include <QString>

// The texts of the vault toolbar and its clear-vault confirmation. They use
// the number of all captures in the vault, whatever filter is active.
namespace VaultToolbarTexts {

// "1 item", "0 items", "12 items".
QString countText(qint64 count);
// The count, then " • " and the disk usage when it is known.
QString statsText(qint64 count, const QString &diskUsage);

struct ClearConfirmation {
    QString title;
    QString message;
    QString destructiveButton;
};
// `host` names the web service that keeps uploaded captures.
// `leftInPlace` of the `count` records name the user's own files, which
// leave the vault but stay in their folders.
ClearConfirmation clearConfirmation(qint64 count, const QString &diskUsage, const QString &host, int leftInPlace = 0);

// The host name of the service's base address, or a plain description when
// no address is set.
QString serviceHost(const QString &baseAddress);

}  // namespace VaultToolbarTexts
