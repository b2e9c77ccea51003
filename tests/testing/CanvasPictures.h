/*
 * Feeds the canvas tests from picture to pixel check. An image and a list of annotations go into
 * modelWith(), which returns an editor model ready to draw. exportOf() renders that model as an
 * export, while view() and viewThrough() paint it as a scene with CanvasRenderer. The resulting
 * images are read by VERIFY_PIXEL, countNear() and boxOf(), which all judge a colour by near().
 */
#pragma once

// Pictures, annotations and pixel checks shared by the canvas tests.

#include "testing/EditorFixture.h"

#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorModel.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace CanvasPictures {

// Shared by the picture's own text and the annotations from make(), so neither follows the default
// font.
inline const QString kFont = QStringLiteral("DejaVu Sans");

// A capture-like picture: a title bar and lines of text on a flat ground.
inline QImage sampleImage(int w, int h, double scale = 1) {
    // The buffer is in pixels, the painting below in points: 100 by 60 at scale 2 gives 200 by 120
    // pixels, still painted with x from 0 to 100.
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.fillRect(QRectF(0, 0, w, h), QColor(228, 234, 244));
    p.fillRect(QRectF(0, 0, w, 28), QColor(60, 70, 90));
    p.setPen(Qt::black);
    QFont f(kFont);
    f.setPixelSize(14);
    p.setFont(f);
    // Baselines fall at 50, 72, 94 and so on, so a picture 50 points high or less has no text.
    for (int y = 50; y < h; y += 22) {
        p.drawText(QPointF(16, y), QStringLiteral("Account 4411-2093-7781  balance 12,480.00  due 2024-06-01"));
    }
    return image;
}

inline QImage filled(int w, int h, QColor color, double scale = 1) {
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(color);
    return image;
}

// Starts from a default ToolStyle, so a test sets only the style fields it is about.
inline Annotation make(AnnotationKind kind, QPointF start, QPointF end) {
    Annotation a = Annotation::make(kind, start, end, ToolStyle{});
    a.style.fontName = kFont;
    return a;
}

inline Annotation stroke(AnnotationKind kind, const QList<QPointF> &points) {
    // Start and end both stay at the origin; the points alone carry the shape.
    Annotation a = make(kind, {}, {});
    a.points = points;
    return a;
}

inline QList<QPointF> wave(QPointF origin, double width, double amplitude, int n = 40) {
    QList<QPointF> points;
    // Gives n + 1 points, the last exactly `width` from the origin. The phase grows by 0.35 a
    // point, so a larger n adds waves instead of smoothing them: 40 steps make 14 radians, a
    // little over two periods. n divides, so it must not be 0.
    for (int i = 0; i <= n; ++i) {
        points << origin + QPointF(width * i / n, amplitude * std::sin(i * 0.35));
    }
    return points;
}

// One of every kind, spread over a 900 × 560 image.
inline QList<Annotation> everyKind() {
    QList<Annotation> list;
    Annotation spotlight = make(AnnotationKind::spotlight, {480, 330}, {860, 420});
    spotlight.style.opacity = 0.35;
    spotlight.style.cornerRadius = 12;
    list << spotlight;
    Annotation arrow = make(AnnotationKind::arrow, {40, 80}, {220, 150});
    list << arrow;
    Annotation line = make(AnnotationKind::line, {40, 190}, {220, 190});
    line.style.color = RGBAColor{0.1, 0.5, 0.9, 1};
    line.style.strokeWidth = 6;
    list << line;
    Annotation rect = make(AnnotationKind::rectangle, {260, 60}, {420, 160});
    rect.style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 4, 6, 10};
    list << rect;
    Annotation filledRect = make(AnnotationKind::rectangle, {440, 60}, {560, 160});
    filledRect.style.filled = true;
    filledRect.style.fill = RGBAColor{1, 0.85, 0.2, 1};
    filledRect.style.opacity = 0.8;
    list << filledRect;
    Annotation ellipse = make(AnnotationKind::ellipse, {590, 60}, {740, 160});
    ellipse.style.color = RGBAColor{0.2, 0.7, 0.3, 1};
    list << ellipse;
    Annotation pen = stroke(AnnotationKind::pen, wave({40, 260}, 200, 20));
    pen.style.color = RGBAColor{0.5, 0.2, 0.8, 1};
    list << pen;
    Annotation highlighter = stroke(AnnotationKind::highlighter, {{16, 297}, {400, 297}});
    highlighter.style.color = RGBAColor{1, 0.9, 0, 1};
    list << highlighter;
    Annotation text = make(AnnotationKind::text, {280, 200}, {280, 200});
    text.text = QStringLiteral("Check this total\nbefore Friday");
    text.style.fontSize = 24;
    text.style.color = RGBAColor{1, 1, 1, 1};
    text.style.textBackground = RGBAColor{0.85, 0.1, 0.2, 1};
    list << text;
    Annotation plain = make(AnnotationKind::text, {560, 200}, {560, 200});
    plain.style.fontSize = 20;
    plain.style.bold = false;
    list << plain;  // empty: shows the word "Text"
    for (int i = 1; i <= 3; ++i) {
        Annotation counter = make(AnnotationKind::counter, {760.0, 40.0 + 60 * i}, {800.0, 80.0 + 60 * i});
        // Numbers them 1, 2 and 12, so a two-digit counter is drawn too.
        counter.number = i == 3 ? 12 : i;
        list << counter;
    }
    Annotation blur = make(AnnotationKind::blur, {40, 360}, {420, 420});
    list << blur;
    Annotation pixelate = make(AnnotationKind::pixelate, {40, 450}, {420, 530});
    pixelate.style.blurStrength = 8;
    list << pixelate;
    return list;
}

inline QImage exportOf(const EditorModel &m, double scale = 1) {
    // Without a crop the whole image is exported.
    return CanvasRenderer::renderImage(m, m.crop().cropRect().value_or(m.imageRect()), scale)
        .convertToFormat(QImage::Format_ARGB32);
}

// The tolerance is inclusive and holds for each channel separately: at 3, a red of 231 matches 228
// and 232 does not. Alpha counts too, so a translucent pixel fails against an opaque colour.
inline bool near(QRgb a, QColor b, int tolerance = 3) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance && std::abs(qAlpha(a) - b.alpha()) <= tolerance;
}

inline QString describe(QRgb c) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// x and y are pixels, not points, whatever the image's device pixel ratio. Arguments are expanded
// more than once, so they must have no side effects. A failure returns only from the function that
// uses the macro.
#define VERIFY_PIXEL(image, x, y, color)                                     \
    QVERIFY2(CanvasPictures::near((image).pixel((x), (y)), (color)),         \
             qPrintable(QStringLiteral("pixel (%1, %2) is ").arg(x).arg(y) + \
                        CanvasPictures::describe((image).pixel((x), (y)))))

// Pixels of `image` in `area` that are close to `color`.
inline int countNear(const QImage &image, const QRect &area, QColor color, int tolerance = 40) {
    int n = 0;
    // bottom() and right() are the last row and column inside a QRect, hence `<=`. The area must
    // lie within the image, as pixel() needs valid coordinates.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += near(image.pixel(x, y), color, tolerance);
    }
    return n;
}

// The bounding box of the pixels of `area` close to `color`.
inline QRect boxOf(const QImage &image, const QRect &area, QColor color, int tolerance = 40) {
    // Starts null, and uniting with a null rectangle yields the other one, so no match returns a
    // null box. Matches at (3, 4) and (7, 5) give x 3, y 4, 5 wide and 2 high.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixel(x, y), color, tolerance)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A document with these annotations, nothing selected, every patch ready.
inline std::unique_ptr<EditorModel> modelWith(EditorFixture &fx, QImage image, const QList<Annotation> &annotations) {
    auto m = fx.model(std::move(image));
    for (const Annotation &a : annotations) m->annotationList().add(a);
    // Comes after the last add, so no selection made while adding remains.
    m->annotationList().setSelectedID(std::nullopt);
    m->prepareRedactionsForExport();
    // Discards what the setup logged, leaving a test with only the entries of its own actions.
    fx.log().take();
    return m;
}

// The canvas as the window shows it, at `scale` view points per point.
inline QImage view(const EditorModel &m, double scale, const CanvasScene &state = {}) {
    // Works on a copy: model, scale and frame are replaced here, and the other fields of `state`
    // are kept.
    CanvasScene scene = state;
    scene.model = &m;
    scene.scale = scale;
    scene.frame = CanvasRenderer::viewRect(m, false);
    const QSizeF size = scene.frame.size() * scale;
    QImage out(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(40, 40, 40));
    QPainter p(&out);
    CanvasRenderer::paint(p, scene);
    return out;
}

// The canvas of `scene` on a device of `ratio` pixels per point, over black,
// through `caches` (none: a direct paint).
inline QImage viewThrough(const CanvasScene &scene, double ratio, CanvasCaches *caches) {
    // Uses the scene as given, so the caller sets its model, frame and scale. A frame of 300 by
    // 200 at scale 1.5 and ratio 2 makes 900 by 600 pixels.
    QImage out((scene.frame.size() * scene.scale * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::black);
    QPainter p(&out);
    CanvasRenderer::paint(p, scene, std::nullopt, caches);
    // Painting has to be finished before the image is read for the conversion.
    p.end();
    return out.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace CanvasPictures
