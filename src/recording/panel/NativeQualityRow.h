#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// The quality line of window and area takes, which keep the target's own
// pixel size: sparkles, "Native resolution" and, when given, a detail text
// (the area's size) at the right end, on a faint rounded background.
class NativeQualityRow : public QWidget {
    Q_OBJECT
public:
    explicit NativeQualityRow(QWidget *parent = nullptr);

    void setDetail(const std::optional<QString> &detail);
    const std::optional<QString> &detail() const { return m_detail; }
    // Where the detail text is drawn; empty without one.
    QRect detailRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_detail;
};
