#include "cloud/UploadHUDText.h"

#include <QStringList>
#include <qnamespace.h>

namespace UploadHUDText {

namespace {
const QString kSeparator = QStringLiteral(" · ");
}

QString fit(const QString &text, Kind kind, int available, const Measure &measure) {
    if (measure.width(text) <= available) return text;
    if (kind == Kind::sentence) return measure.elide(text, Qt::ElideRight, available);
    QStringList parts = text.split(kSeparator);
    if (kind == Kind::rateLine) {
        while (parts.size() > 1 && measure.width(parts.join(kSeparator)) > available) parts.removeFirst();
        return measure.elide(parts.join(kSeparator), Qt::ElideRight, available);
    }
    if (parts.size() < 2) return measure.elide(text, Qt::ElideMiddle, available);
    const QString head = parts.takeFirst() + kSeparator;
    const int rest = available - measure.width(head);
    if (rest <= measure.width(QStringLiteral("…"))) return measure.elide(text, Qt::ElideRight, available);
    return head + measure.elide(parts.join(kSeparator), Qt::ElideMiddle, rest);
}

}  // namespace UploadHUDText
