#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

// The application's window icon, an SVG, as the pictures window managers
// are given (16 to 128 pixels square). Drawing an SVG at each size is the
// slow part and runs on any thread; an icon made of the finished pictures
// costs the main thread only their hand-over. The plain SVG icon would load
// Qt's icon-engine plugin on the main thread and draw every size there when
// windows take it.
namespace AppIconImages {

inline const QList<int> &sizes() {
    static const QList<int> list{16, 24, 32, 48, 64, 128};
    return list;
}

// `svgPath` drawn at each of sizes(); empty when it cannot be read. Any
// thread.
QList<QImage> render(const QString &svgPath);
// An icon of those pictures. Main thread.
QIcon icon(const QList<QImage> &images);

}  // namespace AppIconImages
