#include "testing/EditorFixture.h"

#include "core/Brand.h"
#include "editor/model/AnnotationPainter.h"
#include "editor/model/CanvasChrome.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorExport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

const QString kFont = QStringLiteral("DejaVu Sans");

// A capture-like picture: a soft gradient, a title bar and some text.
QImage sampleImage(int w, int h, double scale = 1) {
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(235, 240, 250));
    g.setColorAt(1, QColor(200, 215, 235));
    p.fillRect(QRectF(0, 0, w, h), g);
    p.fillRect(QRectF(0, 0, w, 28), QColor(60, 70, 90));
    p.setPen(Qt::black);
    QFont f(kFont);
    f.setPixelSize(14);
    p.setFont(f);
    for (int y = 50; y < h; y += 22) {
        p.drawText(QPointF(16, y), QStringLiteral("Account 4411-2093-7781  balance 12,480.00  due 2024-06-01"));
    }
    return image;
}

QImage filled(int w, int h, QColor color, double scale = 1) {
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(color);
    return image;
}

Annotation make(AnnotationKind kind, QPointF start, QPointF end) {
    Annotation a = Annotation::make(kind, start, end, ToolStyle{});
    a.fontName = kFont;
    return a;
}

Annotation stroke(AnnotationKind kind, const QList<QPointF> &points) {
    Annotation a = make(kind, {}, {});
    a.points = points;
    return a;
}

QList<QPointF> wave(QPointF origin, double width, double amplitude, int n = 40) {
    QList<QPointF> points;
    for (int i = 0; i <= n; ++i) {
        points << origin + QPointF(width * i / n, amplitude * std::sin(i * 0.35));
    }
    return points;
}

// One of every kind, spread over a 900 × 560 image.
QList<Annotation> everyKind() {
    QList<Annotation> list;
    Annotation arrow = make(AnnotationKind::arrow, {40, 80}, {220, 150});
    list << arrow;
    Annotation line = make(AnnotationKind::line, {40, 190}, {220, 190});
    line.color = RGBAColor{0.1, 0.5, 0.9, 1};
    line.strokeWidth = 6;
    list << line;
    Annotation rect = make(AnnotationKind::rectangle, {260, 60}, {420, 160});
    rect.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 4, 6, 10};
    list << rect;
    Annotation filledRect = make(AnnotationKind::rectangle, {440, 60}, {560, 160});
    filledRect.filled = true;
    filledRect.fill = RGBAColor{1, 0.85, 0.2, 1};
    filledRect.opacity = 0.8;
    list << filledRect;
    Annotation ellipse = make(AnnotationKind::ellipse, {590, 60}, {740, 160});
    ellipse.color = RGBAColor{0.2, 0.7, 0.3, 1};
    list << ellipse;
    Annotation pen = stroke(AnnotationKind::pen, wave({40, 260}, 200, 20));
    pen.color = RGBAColor{0.5, 0.2, 0.8, 1};
    list << pen;
    Annotation highlighter = stroke(AnnotationKind::highlighter, {{16, 297}, {400, 297}});
    highlighter.color = RGBAColor{1, 0.9, 0, 1};
    list << highlighter;
    Annotation text = make(AnnotationKind::text, {280, 200}, {280, 200});
    text.text = QStringLiteral("Check this total\nbefore Friday");
    text.fontSize = 24;
    text.color = RGBAColor{1, 1, 1, 1};
    text.textBackground = RGBAColor{0.85, 0.1, 0.2, 1};
    list << text;
    Annotation plain = make(AnnotationKind::text, {560, 200}, {560, 200});
    plain.fontSize = 20;
    plain.bold = false;
    list << plain;  // empty: shows the word "Text"
    for (int i = 1; i <= 3; ++i) {
        Annotation counter = make(AnnotationKind::counter, {760.0, 40.0 + 60 * i}, {800.0, 80.0 + 60 * i});
        counter.number = i == 3 ? 12 : i;
        list << counter;
    }
    Annotation spotlight = make(AnnotationKind::spotlight, {480, 330}, {860, 420});
    spotlight.opacity = 0.5;
    spotlight.cornerRadius = 12;
    list << spotlight;
    Annotation blur = make(AnnotationKind::blur, {40, 360}, {420, 420});
    list << blur;
    Annotation pixelate = make(AnnotationKind::pixelate, {40, 450}, {420, 530});
    pixelate.blurStrength = 8;
    list << pixelate;
    return list;
}

}  // namespace

class TestCanvasRenderer : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

    std::unique_ptr<EditorModel> modelWith(QImage image, const QList<Annotation> &annotations) {
        auto m = m_fx->model(std::move(image));
        for (const Annotation &a : annotations) m->add(a);
        m->setSelectedID(std::nullopt);
        m->prepareRedactionsForExport();
        m_fx->log().take();
        return m;
    }

    // The canvas as the window shows it, at `scale` view points per point.
    QImage view(const EditorModel &m, double scale, const CanvasScene &state = {}) {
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

private Q_SLOTS:
    void init() { m_fx = std::make_unique<EditorFixture>(); }

    // Pictures to look at: every kind, then each selected, and the crop.
    void gallery() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        QImage exported = EditorExport::renderImage(*m);
        QVERIFY(exported.save(EditorFixture::screenPath("canvas-every-kind.png")));

        QImage sheet(900 * 2, 560 * 7, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::darkGray);
        QPainter p(&sheet);
        for (qsizetype i = 0; i < m->annotations().size(); ++i) {
            m->setSelectedID(m->annotations()[i].id);
            p.drawImage(QPointF((i % 2) * 900, (i / 2) * 560), view(*m, 1));
        }
        p.end();
        QVERIFY(sheet.save(EditorFixture::screenPath("canvas-selected.png")));

        m->setSelectedID(std::nullopt);
        m->setTool(EditorTool::crop);
        m->setPendingCrop(QRectF(200, 100, 560, 340));
        CanvasScene state;
        state.activeCropHandle = CanvasGeometry::Handle::bottomRight;
        QVERIFY(view(*m, 0.8, state).save(EditorFixture::screenPath("canvas-crop.png")));
    }
};

QTEST_MAIN(TestCanvasRenderer)
#include "tst_canvas_renderer.moc"
