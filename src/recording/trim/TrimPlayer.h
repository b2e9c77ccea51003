#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>

// The trim window's preview: plays the recording at a rate and shows the
// exact frame after each seek. Times in milliseconds from the file's start.
class TrimPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void play(float rate) = 0;
    virtual void pause() = 0;
    // Takes effect at once while playing, at the next play otherwise.
    virtual void setRate(float rate) = 0;
    // Lands on the frame shown at `ms`, not on a nearby key frame.
    virtual void seekExact(int64_t ms) = 0;
    virtual int64_t positionMs() const = 0;

Q_SIGNALS:
    // A new picture to show (already in display orientation).
    void frameChanged(const QImage &frame);
};
