/*
 * Offers one local file in three clipboard formats at once, so each paste target can take the one
 * it understands.
 */
#include "vault-window/VaultFileClipboard.h"

#include <QMimeData>
#include <QUrl>

namespace VaultFileClipboard {

QMimeData *mimeDataForFile(const QString &filePath) {
    auto *data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(filePath);
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    data->setText(filePath);
    return data;
}

}  // namespace VaultFileClipboard
