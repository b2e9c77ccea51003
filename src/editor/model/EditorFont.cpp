/*
 * Turns stored font names and sizes into QFonts, and supplies the devices their text is measured
 * on. A name is first mapped by resolvedName(), then checked against the installed families, and
 * ends as that family or as the system font. font() and fontForDevice() share this path and differ
 * only in the factor put on the point size. The installed-family answers and the per-DPI devices
 * are kept in static tables, each behind its own mutex.
 */
#include "editor/model/EditorFont.h"

#include "editor/model/StyleLimits.h"

#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>

namespace {

// Asks the font database once per family and remembers the answer, so a family installed or
// removed while the program runs goes unnoticed.
bool familyInstalled(const QString &family) {
    static QMutex mutex;
    static QHash<QString, bool> known;
    QMutexLocker lock(&mutex);
    auto it = known.find(family);
    if (it != known.end()) return *it;
    const bool present = QFontDatabase::hasFamily(family);
    known.insert(family, present);
    return present;
}

QFont makeFont(const std::optional<QString> &name, double size, bool bold, double pointScale) {
    const QString family = EditorFont::resolvedName(name);
    QFont f = (!family.isEmpty() && familyInstalled(family)) ? QFont(family)
                                                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The limit is applied to the size in image points and the device factor comes after it, so a
    // size is limited alike on every device.
    f.setPointSizeF(StyleLimits::fontSize(size) * pointScale);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Unhinted outlines keep the same advance at every zoom, so a box fitted
    // once fits on the canvas, in the export and at any scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

}  // namespace

namespace EditorFont {

const QPaintDevice *referenceDevice() {
    // A 1 × 1 image whose logical DPI is 72, so one point measures one unit.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // QImage keeps its density in whole dots per metre: 72 / 0.0254 = 2834.6 rounds to 2835,
        // which reads back as 72 DPI.
        const int dotsPerMeter = qRound(72.0 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

const QPaintDevice *metricsDevice(const QPaintDevice *device) {
    if (!device) return referenceDevice();
    const int dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    static QMutex mutex;
    static QHash<QPair<int, int>, QImage *> devices;
    QMutexLocker lock(&mutex);
    // A new DPI pair gets a null entry here, and the reference lets the image created below fill
    // that same slot.
    QImage *&image = devices[qMakePair(dpiX, dpiY)];
    if (!image) {
        // Kept for the program's life: layouts made on it may be drawn any time.
        image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(qRound(dpiX / 0.0254));
        image->setDotsPerMeterY(qRound(dpiY / 0.0254));
    }
    return image;
}

const QList<Choice> &choices() {
    static const QList<Choice> list = {
        {QString(), QStringLiteral("System")},
        {QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans")},
        {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans")},
        {QStringLiteral("URW Gothic"), QStringLiteral("URW Gothic")},
        {QStringLiteral("Noto Serif"), QStringLiteral("Noto Serif")},
        {QStringLiteral("Nimbus Roman"), QStringLiteral("Nimbus Roman")},
        {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Mono")},
    };
    return list;
}

QString resolvedName(const std::optional<QString> &name) {
    if (!name || name->isEmpty()) return QString();
    // Edits files written by the editor on another system name its fonts by
    // PostScript name; each maps to the family of the same character here.
    static const QHash<QString, QString> elsewhere = {
        {QStringLiteral("HelveticaNeue"), QStringLiteral("Nimbus Sans")},
        {QStringLiteral("AvenirNext-Regular"), QStringLiteral("Noto Sans")},
        {QStringLiteral("Futura-Medium"), QStringLiteral("URW Gothic")},
        {QStringLiteral("Georgia"), QStringLiteral("Noto Serif")},
        {QStringLiteral("Baskerville"), QStringLiteral("Nimbus Roman")},
        {QStringLiteral("Menlo-Regular"), QStringLiteral("DejaVu Sans Mono")},
    };
    // A name outside the table passes through unchanged, so makeFont() can still use it if that
    // family is installed.
    return elsewhere.value(*name, *name);
}

QString label(const std::optional<QString> &name) {
    const QString resolved = resolvedName(name);
    if (resolved.isEmpty()) return choices().first().label;
    for (const Choice &choice : choices()) {
        if (choice.name == resolved) return choice.label;
    }
    return choices().first().label;
}

QFont font(const std::optional<QString> &name, double size, bool bold) {
    return makeFont(name, size, bold, 1.0);
}

QFont fontForDevice(const std::optional<QString> &name, double size, bool bold, const QPaintDevice *device) {
    // At 96 DPI the factor is 72 / 96 = 0.75: 24 image points become an 18-point font, which
    // paints 24 pixels high again. A null device counts as 72 DPI, and a DPI of zero leaves the
    // size unscaled.
    const int dpi = device ? device->logicalDpiY() : 72;
    return makeFont(name, size, bold, dpi > 0 ? 72.0 / dpi : 1.0);
}

QFontMetricsF metrics(const QFont &font) {
    return QFontMetricsF(font, referenceDevice());
}

}  // namespace EditorFont
