#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

// The capture the quick-access card shows. A fresh `id` for every card.
struct QuickAccessItem {
    QUuid id;
    QImage image;
    bool isScrollSnip = false;
    QDateTime createdAt;
    std::optional<QUuid> historyRecordID;  // the vault record made for it, if any

    // The image's size in points, each side truncated: "1440 x 900".
    QString pixelSizeText() const;
};
