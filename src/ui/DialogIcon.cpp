#include "ui/DialogIcon.h"

#include "ui/SymbolIcon.h"

#include <QStyle>

namespace DialogIcon {

void set(QMessageBox &box, QMessageBox::Icon icon) {
    box.setIcon(icon);
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    const QWidget *shownOn = box.parentWidget() ? box.parentWidget()->window() : &box;
    const qreal ratio = shownOn->devicePixelRatioF();
    QString symbol;
    QColor color;
    switch (icon) {
        case QMessageBox::Warning:
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            color = QColor(236, 152, 20);
            break;
        case QMessageBox::Critical:
            symbol = QStringLiteral("xmark.circle.fill");
            color = QColor(222, 56, 48);
            break;
        case QMessageBox::Question:
            symbol = QStringLiteral("questionmark.circle");
            color = box.palette().color(QPalette::Highlight);
            break;
        case QMessageBox::Information: {
            const QIcon standard = box.style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, &box);
            if (!standard.isNull()) box.setIconPixmap(standard.pixmap(QSize(side, side), ratio));
            return;
        }
        case QMessageBox::NoIcon:
            return;
    }
    const QPixmap pixmap = SymbolIcon::pixmap(symbol, side, color, ratio);
    if (!pixmap.isNull()) box.setIconPixmap(pixmap);
}

}  // namespace DialogIcon
