#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

// One capture in the vault grid: its thumbnail over the kind symbol, the kind
// badge and upload mark over the thumbnail, and the title with the detail
// line below. A value the grid makes for each card it paints; painting reads
// only what it is given (the thumbnail the cache holds), never a file.
struct VaultGridCard {
    const CaptureHistoryRecord &record;
    bool isSelected = false;
    bool isUploading = false;
    bool uploadFailed = false;
    bool hovering = false;
    // 0..1: how far the hover or selection tint has faded in.
    qreal emphasis = 1.0;
    // The spinner's turn while uploading, in degrees.
    qreal spinnerAngle = 0;
    // Paused or interrupted: stopped and resumable, no fault.
    bool uploadPaused = false;

    // The mark at the thumbnail's top right: the first that applies.
    enum class Mark { none, uploading, failed, paused, uploaded };
    Mark mark() const;
    // "Upload failed", "Upload stopped — …", "Uploaded", or empty.
    static QString markToolTip(Mark mark);

    static QRectF thumbnailRect(const QRectF &card);
    static QRectF markRect(const QRectF &card);

    // `thumbnail` may be null: the kind symbol shows instead.
    void paint(QPainter &painter, const QRectF &card, const QImage *thumbnail, const QPalette &palette) const;

    // The same in three layers, for a grid that keeps each card's face as a
    // picture: the state's background, the face (thumbnail, badge, a mark
    // that does not move, caption), and the spinner while uploading.
    void paintBackground(QPainter &painter, const QRectF &card, const QPalette &palette) const;
    void paintFace(QPainter &painter, const QRectF &card, const QImage *thumbnail, const QPalette &palette) const;
    void paintSpinner(QPainter &painter, const QRectF &card) const;
};
