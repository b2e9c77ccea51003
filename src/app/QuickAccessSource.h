#pragma once

#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

// The capture the quick-access card shows.
struct QuickAccessCardItem {
    QImage image;
    bool isScrollSnip = false;
    std::optional<QUuid> historyRecordID;
};

// What the shell reads of the post-capture service: the capture the card
// shows, or none. The base shows none, which holds until captures exist.
class QuickAccessSource : public QObject {
    Q_OBJECT
public:
    explicit QuickAccessSource(QObject *parent = nullptr) : QObject(parent) {}
    virtual std::optional<QuickAccessCardItem> currentItem() const { return std::nullopt; }

    // The editor hand-off the card's service calls with an image and its
    // Scroll Snip flag; installed by the application delegate.
    std::function<void(const QImage &, bool)> onOpenEditor;

Q_SIGNALS:
    void currentItemChanged();
};
