/*
 * Shows whether Do Not Disturb can be used, as a glyph, a headline and a line of detail. check()
 * puts the row in its waiting state and asks the manager; the answer comes back through a callback
 * into show(), which stores it and derives the glyph and texts from it. An empty m_configuration
 * means a check is still running.
 */
#include "windows/preferences/DNDStatusRow.h"

#include "ui/PaintKit.h"
#include "core/DNDManager.h"
#include "windows/preferences/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The status glyph: a small spinner while checking, else a symbol.
class StatusGlyph : public QWidget {
public:
    // Turning 30 degrees every 80 ms takes 12 steps, or 960 ms, for a full round.
    explicit StatusGlyph(QWidget *parent) : QWidget(parent) {
        setFixedSize(16, 16);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    // The empty symbol is what tells paintEvent() to draw the spinner. The angle is kept, so a
    // restart goes on from where the last one stopped.
    void showSpinner() {
        m_symbol.clear();
        m_timer.start();
        update();
    }
    void showSymbol(const QString &symbol, const QColor &color) {
        m_timer.stop();
        m_symbol = symbol;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_symbol.isEmpty()) {
            // Draws eight spokes around the centre of the 16-pixel square, 45 degrees apart and
            // from radius 3 to 6. Their opacity climbs from 0.15 for the first to 0.85 for the
            // last, which gives the turning tail.
            painter.translate(8, 8);
            painter.rotate(m_angle);
            for (int i = 0; i < 8; ++i) {
                painter.setPen(QPen(PaintKit::textColor(palette(), 0.15 + 0.1 * i), 1.6, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, -3), QPointF(0, -6));
                painter.rotate(45);
            }
            return;
        }
        painter.drawPixmap(1, 1, SettingsStyle::symbol(m_symbol, 14, m_color, this));
    }

private:
    QTimer m_timer;
    QString m_symbol;
    QColor m_color;
    int m_angle = 0;
};

}  // namespace

DNDStatusRow::DNDStatusRow(DNDManager *dnd, QWidget *parent) : QWidget(parent), m_dnd(dnd) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    m_glyph = new StatusGlyph(this);
    layout->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline =
        SettingsStyle::label(QString(), PaintKit::pixelFont(12, QFont::DemiBold), PaintKit::textColor(palette()));
    m_detail = SettingsStyle::label(QString(), PaintKit::pixelFont(10.5), SettingsStyle::secondary(palette()));
    m_detail->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    m_recheck = new QPushButton(QStringLiteral("Recheck"));
    m_recheck->setFont(PaintKit::pixelFont(11));
    connect(m_recheck, &QPushButton::clicked, this, [this] { check(true); });
    layout->addWidget(m_recheck, 0, Qt::AlignVCenter);
    // Comes last because check() calls show() at once, and that uses the glyph and both labels.
    check(false);
}

// The comparison is case-sensitive: "kde" gives "KDE Plasma", while "KDE" comes back unchanged.
QString DNDStatusRow::desktopName(const QString &backend) {
    if (backend == QLatin1String("gnome")) return QStringLiteral("GNOME");
    if (backend == QLatin1String("kde")) return QStringLiteral("KDE Plasma");
    if (backend == QLatin1String("xfce")) return QStringLiteral("Xfce");
    return backend;
}

void DNDStatusRow::check(bool force) {
    const quint64 generation = ++m_generation;
    // The waiting state is set before asking. A cached answer may arrive during the call below,
    // and setting it afterwards would cover that answer with the spinner.
    show(std::nullopt);
    if (!m_dnd) {
        show(DNDConfiguration{false, QStringLiteral("none"),
                              QStringLiteral("Do Not Disturb isn't set up in this copy of Quibra.")});
        return;
    }
    QPointer<DNDStatusRow> self(this);
    m_dnd->checkConfiguration(force, [self, generation](const DNDConfiguration &configuration) {
        // Drops answers that are out of date. If the first check has number 1 and "Recheck" starts
        // number 2, a late answer to 1 no longer matches m_generation and is ignored. The row may
        // also be gone by then, hence the QPointer.
        if (self && self->m_generation == generation) self->show(configuration);
    });
}

// Hides QWidget::show() within this class, so making the row itself visible takes setVisible(true)
// or QWidget::show(). The answer is stored first because headline() and detail() read it from
// m_configuration.
void DNDStatusRow::show(const std::optional<DNDConfiguration> &configuration) {
    m_configuration = configuration;
    // The header knows the glyph as a plain QWidget, since its class is local to this file. The
    // constructor puts nothing but a StatusGlyph there, so the static cast holds.
    auto *glyph = static_cast<StatusGlyph *>(m_glyph);
    if (!configuration) {
        glyph->showSpinner();
        PaintKit::setTextColor(m_headline, SettingsStyle::secondary(palette()));
    } else if (configuration->configured) {
        glyph->showSymbol(QStringLiteral("checkmark.circle.fill"), QColor(52, 199, 89));
        PaintKit::setTextColor(m_headline, PaintKit::textColor(palette()));
    } else {
        glyph->showSymbol(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0));
        PaintKit::setTextColor(m_headline, PaintKit::textColor(palette()));
    }
    m_headline->setText(headline());
    m_detail->setText(detail());
}

QString DNDStatusRow::headline() const {
    if (!m_configuration) return QStringLiteral("Checking Do Not Disturb…");
    if (m_configuration->configured) return QStringLiteral("Do Not Disturb is ready");
    return QStringLiteral("Do Not Disturb isn't available");
}

QString DNDStatusRow::detail() const {
    if (!m_configuration) return QStringLiteral("Quibra uses your desktop's own Do Not Disturb switch.");
    if (m_configuration->configured) {
        return QStringLiteral("Quibra turns on %1's Do Not Disturb while you record and restores it after.")
            .arg(desktopName(m_configuration->backend));
    }
    // The manager's own reason wins; the general sentence stands in when it gave none.
    return m_configuration->reason.isEmpty()
               ? QStringLiteral("This desktop has no Do Not Disturb switch Quibra can use.")
               : m_configuration->reason;
}
