#pragma once

#include <QSize>
#include <QTransform>

#include <cstdint>

// How a video track's frames are turned for display, from the track's
// display matrix: the 2×2 part (a b / c d) applied to row vectors with y
// growing down, so a portrait phone recording stored landscape comes out
// upright. Any scale in the matrix is dropped (only the turn and mirroring
// count), so a hostile matrix cannot blow a frame up.
struct VideoOrientation {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;

    // From FFmpeg's 3×3 display matrix (16.16 fixed point); the identity
    // when `matrix` is null or degenerate.
    static VideoOrientation fromDisplayMatrix(const int32_t *matrix);

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    // A quarter turn: width and height trade places on screen.
    bool swapsAxes() const;
    // The stored size as shown: (w·a + h·c, w·b + h·d), absolute values
    // rounded half away from zero.
    QSize displaySize(const QSize &stored) const;
    QTransform transform() const { return QTransform(a, b, c, d, 0, 0); }
};
