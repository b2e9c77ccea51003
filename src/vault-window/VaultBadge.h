#pragma once

#include "capture/vault/CaptureHistoryKind.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

// The vault's small display-only capsules, as widgets and as paint functions
// (the list delegate draws them without widgets):
//  - count: a section's number of captures;
//  - keyHint: a keycap-like hint such as "Ctrl+F";
//  - format: a file format such as "PNG";
//  - kind: a capture's kind with its symbol, in the kind's colours;
//  - chip: a metadata chip, a symbol and a text in one tint.
class VaultBadge : public QWidget {
    Q_OBJECT

public:
    enum class Style { count, keyHint, format, kind, chip };
    struct Content {
        Style style = Style::count;
        QString text;
        QString symbol;  // kind and chip
        CaptureHistoryKind kind = CaptureHistoryKind::screenshot;
        QColor tint;  // chip
    };

    static Content countBadge(qint64 count);
    static Content keyHint(const QString &keys);
    static Content formatBadge(const QString &format);
    static Content kindBadge(CaptureHistoryKind kind);
    static Content metadataChip(const QString &symbol, const QString &text, const QColor &tint);

    explicit VaultBadge(Content content, QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }
    QSize sizeHint() const override;

    static QSizeF size(const Content &content);
    // Paints the capsule with its top-left corner at `origin`.
    static void paint(QPainter &painter, const QPointF &origin, const Content &content, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
};
