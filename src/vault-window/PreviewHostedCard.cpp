/*
 * Builds a centred column from a video symbol, a file name, a fixed note and a button. The
 * constructor creates everything once, and later only the name changes, through setFileName. The
 * card opens nothing itself: a click on the button goes out as openClicked, and whoever connects
 * to that signal has to act on it.
 */
#include "vault-window/PreviewHostedCard.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A symbol drawn at a fixed size in one colour.
class HostedSymbolView : public QWidget {
public:
    HostedSymbolView(const QString &symbol, qreal side, const QColor &color, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_side(side), m_color(color) {
        // Four pixels are added to the symbol's side so that antialiased edges are not cut off at
        // the widget's border; a side of 40 gives a 44 by 44 widget.
        setFixedSize(int(side) + 4, int(side) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VaultPaint::symbol(painter, QRectF(rect()), m_symbol, m_side, m_color);
    }

private:
    QString m_symbol;
    qreal m_side;
    QColor m_color;
};

}  // namespace

PreviewHostedCard::PreviewHostedCard(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the equal one after the button share the spare height, which keeps the
    // group vertically centred.
    column->addStretch(1);
    column->addWidget(new HostedSymbolView(VaultKindStyle::symbol(CaptureHistoryKind::video), 40,
                                           VaultKindStyle::accent(CaptureHistoryKind::video), this),
                      0, Qt::AlignHCenter);
    m_name = new QLabel(this);
    m_name->setFont(PaintKit::pixelFont(11.5, QFont::Medium));
    m_name->setForegroundRole(QPalette::PlaceholderText);
    m_name->setAlignment(Qt::AlignCenter);
    column->addWidget(m_name, 0, Qt::AlignHCenter);
    auto *note = new QLabel(QStringLiteral("The file is no longer on disk; the uploaded video is online."), this);
    note->setFont(PaintKit::pixelFont(10.5));
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note, 0, Qt::AlignHCenter);
    auto *open = new VaultActionButton(QStringLiteral("Open in Browser"), QStringLiteral("safari"),
                                       VaultActionButton::Role::none, true, {}, this);
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Signal to signal: the button's checked argument is dropped, since openClicked takes none.
    connect(open, &QAbstractButton::clicked, this, &PreviewHostedCard::openClicked);
}

void PreviewHostedCard::setFileName(const QString &name) {
    m_name->setText(name);
}
