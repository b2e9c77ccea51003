#pragma once

#include "capture/vault/CaptureHistoryKind.h"

#include <QWidget>

// What shows when a capture's picture cannot be: the kind symbol in the
// kind's colour, the file name (truncated in the middle) and "File not
// found on disk", centred.
class VaultFilePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kMessage = "File not found on disk";

    explicit VaultFilePlaceholder(QWidget *parent = nullptr);
    void setFile(CaptureHistoryKind kind, const QString &fileName);
    QString fileName() const { return m_fileName; }
    // The colour of the texts; the palette's secondary colour when unset.
    void setTextColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CaptureHistoryKind m_kind = CaptureHistoryKind::screenshot;
    QString m_fileName;
    QColor m_textColor;
};
