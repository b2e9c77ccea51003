#pragma once

#include <QIcon>
#include <QIconEngine>

#include <functional>
#include <memory>
#include <optional>

// An icon whose pictures are drawn when something first asks for one,
// instead of when the icon is made. The tray icon and its menu's symbols are
// SVGs drawn at several sizes: made at start-up, their drawing (with the
// painting code's first run) would come before the tray icon docks; this
// way the tray host docks the icon first and its pictures are drawn when it
// is painted. `make` builds the whole icon once, and must not give a null
// one; copies share it. Main thread.
class DeferredIconEngine : public QIconEngine {
public:
    static QIcon icon(std::function<QIcon()> make);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    // Never null: asked when an icon is set, it must not draw the pictures.
    bool isNull() override { return false; }

private:
    struct Made {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };
    explicit DeferredIconEngine(std::shared_ptr<Made> made) : m_made(std::move(made)) {}
    QIcon &made();

    std::shared_ptr<Made> m_made;
};
