/*
 * Pins down the editor's plain values: colours, the tables of tools and kinds, annotation bounds,
 * fonts, and above all the JSON form in which edits are saved. Edits go through toJson and encode
 * on the way out, fromJson and decode on the way in, and EditsText::write has to give the same
 * bytes as a dump of the JSON. The member-by-member rejection tests begin with a small valid
 * document and damage one member, so a refusal can be put down to that member. Other tests check
 * that loading mends what it can, thinning dense strokes and replacing repeated ids.
 */
#include "editor/model/Annotation.h"
#include "editor/model/AnnotationKind.h"
#include "editor/model/EditorEdits.h"
#include "editor/model/EditsText.h"
#include "editor/model/EditorFont.h"
#include "editor/model/EditorTool.h"
#include "editor/model/RGBAColor.h"
#include "support/JsonAdapters.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Returns empty bytes when the file can't be opened. decode refuses empty text, so an unreadable
// fixture still fails the test rather than passing unseen. The directory is a macro that holds a
// string literal, joined to the rest when compiled.
QByteArray fixture(const char *name) {
    QFile f(QStringLiteral(QUIBRA_FIXTURES_DIR "/editor/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A small valid document: one arrow without optional fields, one crop.
Json baseDocument() {
    Annotation a;
    // A fixed id in the accepted form of 36 characters; the uuid rows in decodeRejects_data vary
    // this one.
    a.id = QUuid::fromString(QStringLiteral("6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8"));
    a.kind = AnnotationKind::arrow;
    a.start = {10, 20};
    a.end = {110, 70};
    EditorEdits edits;
    edits.annotations = {a};
    edits.cropRect = QRectF(0, 0, 200, 100);
    edits.imageSize = QSizeF(400, 300);
    return edits.toJson();
}

QByteArray dump(const Json &json) {
    const std::string s = json.dump();
    // The bytes are copied, which matters because s goes away on return.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// Lets QtTest carry EditorEdits in a data column. It has to stand at global scope, and so comes
// after the anonymous namespace.
Q_DECLARE_METATYPE(EditorEdits)

class TestEditorValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colorHex_data() {
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("a");
        QTest::addColumn<QString>("hex");
        // 0.5 × 255 = 127.5 rounds up to 128, which is 80 in hex.
        QTest::newRow("orange") << 1.0 << 0.5 << 0.0 << 1.0 << "#FF8000";
        QTest::newRow("clamped, half away from zero, alpha ignored") << 1.2 << -0.1 << 0.5 << 0.0 << "#FF0080";
        // 249.9, 58.65 and 48.45 round to 250, 59 and 48: FA, 3B and 30.
        QTest::newRow("default red") << 0.98 << 0.23 << 0.19 << 1.0 << "#FA3B30";
        // Infinity isn't clamped to FF as 1.2 is above; it reads as 00.
        QTest::newRow("non-finite reads as zero") << kNaN << kInf << -kInf << 1.0 << "#000000";
    }
    void colorHex() {
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        QFETCH(double, a);
        QFETCH(QString, hex);
        // The extra brackets keep the macro from splitting its arguments at the commas inside the
        // braces.
        QCOMPARE((RGBAColor{r, g, b, a}.hex()), hex);
    }

    void colorFromUiColor() {
        // An invalid QColor, as a default-constructed one is, reads as opaque red.
        QCOMPARE(RGBAColor::from(QColor()), (RGBAColor{1, 0, 0, 1}));
        const RGBAColor fromHsv = RGBAColor::from(QColor::fromHsvF(0.0f, 1.0f, 1.0f, 0.5f));
        QCOMPARE(fromHsv.r, 1.0);
        QCOMPARE(fromHsv.g, 0.0);
        // QColor stores 16 bits a channel, so 0.5 comes back slightly off and needs a tolerance; 0
        // and 1 are exact.
        QVERIFY(std::fabs(fromHsv.a - 0.5) < 1e-4);
        // Colours are kept exactly: no 16-bit rounding through QColor.
        const RGBAColor exact{0.98, 0.23, 0.19, 1.0};
        QCOMPARE(RGBAColor::fromJson(exact.toJson()), std::optional<RGBAColor>(exact));
    }

    void toolTable_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("kind");
        // The columns are raw value, label, icon, shortcut and annotation kind. Position matters
        // too: the row number is looked up in allCases(), so a tool added in the middle moves the
        // ones after it. An empty kind marks a tool that draws no annotation.
        const char *rows[15][5] = {
            {"select", "Select", "cursorarrow", "v", ""},
            {"hand", "Pan", "hand.draw", "g", ""},
            {"arrow", "Arrow", "arrow.up.right", "a", "arrow"},
            {"line", "Line", "line.diagonal", "l", "line"},
            {"rectangle", "Rectangle", "rectangle", "r", "rectangle"},
            {"ellipse", "Ellipse", "circle", "o", "ellipse"},
            {"pen", "Pen", "scribble.variable", "p", "pen"},
            {"highlighter", "Highlighter", "highlighter", "h", "highlighter"},
            {"text", "Text", "textformat", "t", "text"},
            {"counter", "Step", "1.circle.fill", "s", "counter"},
            {"spotlight", "Spotlight", "viewfinder", "q", "spotlight"},
            {"blur", "Blur", "drop.fill", "b", "blur"},
            {"pixelate", "Pixelate", "squareshape.split.3x3", "x", "pixelate"},
            {"eyedropper", "Eyedropper", "eyedropper", "i", ""},
            {"crop", "Crop", "crop", "c", ""},
        };
        // The count stands in the array and in this loop; both change when a tool is added.
        for (int i = 0; i < 15; ++i) {
            QTest::newRow(rows[i][0]) << i << rows[i][0] << rows[i][1] << rows[i][2] << rows[i][3] << rows[i][4];
        }
    }
    void toolTable() {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, shortcut);
        QFETCH(QString, kind);
        const EditorTool tool = EditorTools::allCases()[index];
        QCOMPARE(EditorTools::rawValue(tool), raw);
        QCOMPARE(EditorTools::id(tool), raw);
        QCOMPARE(EditorTools::fromRawValue(raw), std::optional<EditorTool>(tool));
        QCOMPARE(EditorTools::label(tool), label);
        QCOMPARE(EditorTools::icon(tool), icon);
        QCOMPARE(QString(EditorTools::shortcut(tool)), shortcut);
        const auto k = EditorTools::kind(tool);
        QCOMPARE(k ? AnnotationKinds::rawValue(*k) : QString(), kind);
        // A tool counts as drawing exactly when it has an annotation kind.
        QCOMPARE(EditorTools::isDrawing(tool), !kind.isEmpty());
    }

    void rawValuesAreExact() {
        // Annotation kinds are saved by raw value, so case and spaces have to match; select is a
        // tool but no annotation kind.
        QCOMPARE(EditorTools::fromRawValue(QStringLiteral("Arrow")), std::nullopt);
        QCOMPARE(EditorTools::fromRawValue(QStringLiteral(" arrow")), std::nullopt);
        QCOMPARE(AnnotationKinds::fromRawValue(QStringLiteral("Blur")), std::nullopt);
        QCOMPARE(AnnotationKinds::fromRawValue(QStringLiteral("select")), std::nullopt);
        // The 15 tools less select, hand, eyedropper and crop.
        QCOMPARE(AnnotationKinds::allCases().size(), size_t(11));
        for (AnnotationKind k : AnnotationKinds::allCases()) {
            QCOMPARE(AnnotationKinds::fromRawValue(AnnotationKinds::rawValue(k)), std::optional<AnnotationKind>(k));
        }
    }

    // In these rows a kind has at most one of the flags; shapes such as rectangle and spotlight
    // have none.
    void kindFlags_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("segment");
        QTest::addColumn<bool>("freehand");
        QTest::addColumn<bool>("redaction");
        QTest::newRow("arrow") << "arrow" << true << false << false;
        QTest::newRow("line") << "line" << true << false << false;
        QTest::newRow("pen") << "pen" << false << true << false;
        QTest::newRow("highlighter") << "highlighter" << false << true << false;
        QTest::newRow("blur") << "blur" << false << false << true;
        QTest::newRow("pixelate") << "pixelate" << false << false << true;
        QTest::newRow("rectangle") << "rectangle" << false << false << false;
        QTest::newRow("spotlight") << "spotlight" << false << false << false;
    }
    void kindFlags() {
        QFETCH(QString, kind);
        QFETCH(bool, segment);
        QFETCH(bool, freehand);
        QFETCH(bool, redaction);
        // Dereferenced unchecked, so the kind names in the rows must be valid raw values.
        const AnnotationKind k = *AnnotationKinds::fromRawValue(kind);
        QCOMPARE(AnnotationKinds::isSegment(k), segment);
        QCOMPARE(AnnotationKinds::isFreehand(k), freehand);
        QCOMPARE(AnnotationKinds::isRedaction(k), redaction);
    }

    void boundingRect_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QRectF>("expected");
        // Path kinds take their bounds from points alone: x from 10 to 30, y from 20 to 40.
        QTest::newRow("pen ignores start and end") << "pen" << QPointF(500, 500) << QPointF(900, 900)
                                                   << QList<QPointF>{{10, 40}, {30, 20}} << QRectF(10, 20, 20, 20);
        QTest::newRow("one point") << "highlighter" << QPointF() << QPointF() << QList<QPointF>{{7, 9}}
                                   << QRectF(7, 9, 0, 0);
        // Without points the result is a null rectangle at the origin, even though start and end
        // are set.
        QTest::newRow("no points") << "pen" << QPointF(5, 5) << QPointF(9, 9) << QList<QPointF>{} << QRectF();
        // Dragged up and to the left; the bounds are turned around to a positive 30 by 70.
        QTest::newRow("reversed rectangle")
            << "rectangle" << QPointF(50, 80) << QPointF(20, 10) << QList<QPointF>{} << QRectF(20, 10, 30, 70);
        QTest::newRow("arrow ignores points")
            << "arrow" << QPointF(1, 2) << QPointF(4, 6) << QList<QPointF>{{100, 100}} << QRectF(1, 2, 3, 4);
    }
    void boundingRect() {
        QFETCH(QString, kind);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QList<QPointF>, points);
        QFETCH(QRectF, expected);
        Annotation a;
        a.kind = *AnnotationKinds::fromRawValue(kind);
        a.start = start;
        a.end = end;
        a.points = points;
        const QRectF r = a.boundingRect();
        // Compared one by one, so a failure shows which number is off.
        QCOMPARE(r.x(), expected.x());
        QCOMPARE(r.y(), expected.y());
        QCOMPARE(r.width(), expected.width());
        QCOMPARE(r.height(), expected.height());
    }

    // A file written in field order, compact, reads and writes back byte for
    // byte: every field, the optional ones and 64-bit extremes included.
    void editsRoundTripIsByteExact() {
        const QByteArray file = fixture("edits-all-fields.json");
        QVERIFY(!file.isEmpty());
        const auto edits = EditorEdits::decode(file);
        QVERIFY(edits);
        QCOMPARE(edits->annotations.size(), 3);
        const Annotation &text = edits->annotations[0];
        QCOMPARE(text.text, QString::fromUtf8("Café — line one\nline two"));
        QCOMPARE(text.style.fontName, std::optional<QString>(QStringLiteral("Noto Serif")));
        QCOMPARE(text.style.textPadding, std::optional<double>(8.0));
        QCOMPARE(text.style.shadow->blur, 6.0);
        QCOMPARE(edits->annotations[1].points.size(), 3);
        QCOMPARE(edits->annotations[1].number, std::numeric_limits<int64_t>::min());
        // The largest 64-bit integer doesn't fit a double exactly, so it would be lost if number
        // passed through floating point.
        QCOMPARE(edits->annotations[2].number, std::numeric_limits<int64_t>::max());
        QCOMPARE(edits->cropRect->x(), -20.0);
        QCOMPARE(edits->imageSize, QSizeF(1440, 900));

        const auto encoded = edits->encode();
        QVERIFY(encoded);
        // Each byte counts, so the fixture must stay compact, in field order and without a line
        // break at its end.
        QCOMPARE(*encoded, file);
        QCOMPARE(EditorEdits::decode(*encoded), edits);
    }

    // The text written straight from the edits is the dump of their JSON
    // document, byte for byte: every kind, every optional member, numbers
    // at the edges of their formatting, and texts that need escaping.
    void writtenTextIsTheDocumentsDump_data() {
        QTest::addColumn<EditorEdits>("edits");
        auto base = [] {
            EditorEdits edits;
            edits.imageSize = QSizeF(1440, 900);
            return edits;
        };
        EditorEdits kinds = base();
        for (const AnnotationKind kind : AnnotationKinds::allCases()) {
            Annotation a = Annotation::make(kind, {1, 2}, {30.5, 40.25}, ToolStyle{});
            // Whole and fractional coordinates are mixed, as whole ones are written with a
            // trailing .0.
            if (AnnotationKinds::isFreehand(kind)) a.points = {{1, 2}, {3.5, 4}, {5, 6.75}};
            kinds.annotations << a;
        }
        kinds.cropRect = QRectF(-20, 0.5, 300, 200);
        QTest::newRow("every kind, cropped") << kinds;

        EditorEdits numbers = base();
        // Among them are negative zero, the smallest subnormal and the largest finite double, and
        // powers of ten around which a formatter may switch to exponent notation.
        const QList<double> values = {0.1, 1e-7, 1e21, -0.0, 123456789.125, 5e-324, 1.7976931348623157e308,
                                      3.0, -2.5, 1e15, 1e16, 0.000123};
        for (const double v : values) {
            // Dividing by 3 gives values with a full set of digits, unlike the short literals.
            Annotation a = Annotation::make(AnnotationKind::rectangle, {v, -v}, {v / 3, v / 2}, ToolStyle{});
            a.style.strokeWidth = v;
            a.style.color = RGBAColor{v, 0.2, 1, 0.5};
            a.style.fill = RGBAColor{0, v, 0, 1};
            a.style.shadow = ShadowStyle{RGBAColor{0, 0, 0, v}, 0.25, v, -v, 6};
            a.style.textBackground = RGBAColor{1, 1, 1, v};
            a.style.textPadding = v;
            // Converting a double outside the 64-bit range is undefined, so just positive values
            // below 1e18 are converted: 1e16 stays, 0.1 becomes 0, and 1e21 or -2.5 turn into -7.
            a.number = qint64(v > 0 && v < 1e18 ? v : -7);
            numbers.annotations << a;
        }
        numbers.imageSize = QSizeF(1e-3, 7e22);
        QTest::newRow("numbers") << numbers;

        EditorEdits texts = base();
        // The lone surrogate has no valid UTF-8 form, so both writers have to replace it in the
        // same way.
        const QStringList strings = {QString(),
                                     QStringLiteral("plain words"),
                                     QStringLiteral("\"quoted\" and \\ back\\slash / solidus"),
                                     QStringLiteral("line\nbreak\ttab\rreturn\b\f"),
                                     QString::fromUtf8("\x01\x1f\x7f control"),
                                     QString::fromUtf8("Café — ünïcödé 日本語 😀"),
                                     QString(QChar(0xD800)) + QStringLiteral(" lone surrogate")};
        for (const QString &text : strings) {
            Annotation a = Annotation::make(AnnotationKind::text, {10, 10}, {200, 40}, ToolStyle{});
            a.text = text;
            // Font names go through the same escaping, and the empty string is a set name here,
            // not an absent one.
            a.style.fontName = text;
            texts.annotations << a;
        }
        QTest::newRow("texts") << texts;
    }
    void writtenTextIsTheDocumentsDump() {
        QFETCH(EditorEdits, edits);
        // Both routes return an optional, so each is checked before its text is read.
        const std::optional<std::string> dumped = JsonAdapters::dumpChecked(edits.toJson());
        QVERIFY(dumped);
        const std::optional<std::string> written = EditsText::write(edits);
        QVERIFY(written);
        QCOMPARE(QByteArray::fromStdString(*written), QByteArray::fromStdString(*dumped));
    }

    void encodedAnnotationHoldsRequiredKeysInOrder() {
        Annotation a;
        a.kind = AnnotationKind::counter;
        a.number = 4;
        const Json json = a.toJson();
        QStringList keys;
        // Json keeps the order of insertion, so the keys come out as toJson wrote them. fill,
        // shadow, fontName, textBackground and textPadding are optional and left out while unset.
        for (auto it = json.begin(); it != json.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"id", "kind", "start", "end", "points", "color", "strokeWidth", "filled", "opacity",
                                    "cornerRadius", "text", "fontSize", "bold", "number", "blurStrength"}));
        // Ids are written upper case, 36 characters.
        const QString id = QString::fromStdString(json["id"].get<std::string>());
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toUpper());

        EditorEdits empty;
        empty.imageSize = QSizeF(10, 20);
        // Without a crop the cropRect key is left out, and whole numbers are still written as
        // floating point, 10.0.
        QCOMPARE(empty.encode(), std::optional<QByteArray>(R"({"annotations":[],"imageSize":[10.0,20.0]})"));
    }

    void missingOrNullOptionalsReadAsNone() {
        Json doc = baseDocument();
        Json &a = doc["annotations"][0];
        // null and an absent member mean the same: shadow, fontName and textBackground are simply
        // not in the base document.
        a["textPadding"] = nullptr;
        a["fill"] = nullptr;
        doc["cropRect"] = nullptr;
        const auto edits = EditorEdits::fromJson(doc);
        QVERIFY(edits);
        const Annotation &read = edits->annotations[0];
        QVERIFY(!read.style.fill && !read.style.shadow && !read.style.fontName && !read.style.textBackground &&
                !read.style.textPadding);
        QVERIFY(!edits->cropRect);
        // Unknown keys are ignored; integers read as floating-point fields.
        doc["annotations"][0]["future"] = "x";
        doc["annotations"][0]["strokeWidth"] = 7;
        doc["extra"] = Json::array({1, 2});
        QCOMPARE(EditorEdits::fromJson(doc)->annotations[0].style.strokeWidth, 7.0);
    }

    void decodeRejects_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("replacement");  // JSON text; empty removes the member
        // These are the 15 keys that encode writes for a bare annotation. A new required field
        // belongs here and in encodedAnnotationHoldsRequiredKeysInOrder.
        const char *required[] = {"id",    "kind",        "start",  "end",     "points",
                                  "color", "strokeWidth", "filled", "opacity", "cornerRadius",
                                  "text",  "fontSize",    "bold",   "number",  "blurStrength"};
        for (const char *key : required) {
            QTest::newRow(qPrintable(QStringLiteral("missing %1").arg(key)))
                << QStringLiteral("/annotations/0/%1").arg(key) << QString();
        }
        QTest::newRow("missing annotations") << "/annotations"
                                             << "";
        QTest::newRow("missing imageSize") << "/imageSize"
                                           << "";
        QTest::newRow("annotations not an array") << "/annotations"
                                                  << "{}";
        QTest::newRow("width as text") << "/annotations/0/strokeWidth"
                                       << "\"4\"";
        // Numbers don't pass for booleans, nor, in a row below, fractions for integers.
        QTest::newRow("filled as number") << "/annotations/0/filled"
                                          << "1";
        QTest::newRow("text as null") << "/annotations/0/text"
                                      << "null";
        QTest::newRow("number fractional") << "/annotations/0/number"
                                           << "2.5";
        // One more than the largest signed 64-bit value; it must be refused, not wrapped to a
        // negative number.
        QTest::newRow("number past 64 bits") << "/annotations/0/number"
                                             << "9223372036854775808";
        QTest::newRow("number as text") << "/annotations/0/number"
                                        << "\"1\"";
        QTest::newRow("kind wrong case") << "/annotations/0/kind"
                                         << "\"Arrow\"";
        QTest::newRow("kind unknown") << "/annotations/0/kind"
                                      << "\"marker\"";
        // QUuid::fromString takes braces, so the reader has to check the form itself.
        QTest::newRow("uuid with braces") << "/annotations/0/id"
                                          << "\"{6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8}\"";
        QTest::newRow("uuid without hyphens") << "/annotations/0/id"
                                              << "\"6F1C2B3A4D5E4F60817293A4B5C6D7E8\"";
        QTest::newRow("uuid too long") << "/annotations/0/id"
                                       << "\"6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8A\"";
        QTest::newRow("uuid bad digit") << "/annotations/0/id"
                                        << "\"6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7EG\"";
        QTest::newRow("point of three") << "/annotations/0/start"
                                        << "[1,2,3]";
        QTest::newRow("point of one") << "/annotations/0/end"
                                      << "[1]";
        QTest::newRow("point of text") << "/annotations/0/start"
                                       << "[\"1\",2]";
        QTest::newRow("point as object") << "/annotations/0/start"
                                         << "{\"x\":1,\"y\":2}";
        QTest::newRow("bad path point") << "/annotations/0/points"
                                        << "[[1,2],[3]]";
        QTest::newRow("size of three") << "/imageSize"
                                       << "[1,2,3]";
        // A rectangle is saved as two pairs, [[x, y], [width, height]], so four flat numbers are
        // refused.
        QTest::newRow("rect flat") << "/cropRect"
                                   << "[0,0,10,10]";
        QTest::newRow("rect missing size") << "/cropRect"
                                           << "[[0,0]]";
        // Alpha has no default; a colour needs its four members.
        QTest::newRow("colour missing alpha") << "/annotations/0/color"
                                              << "{\"r\":1,\"g\":0,\"b\":0}";
        QTest::newRow("colour as text") << "/annotations/0/color"
                                        << "\"#FF0000\"";
        // Optional members may be absent or null, but a malformed one refuses the whole document
        // instead of reading as none.
        QTest::newRow("fill malformed") << "/annotations/0/fill"
                                        << "{\"r\":1}";
        QTest::newRow("shadow missing blur")
            << "/annotations/0/shadow"
            << "{\"color\":{\"r\":0,\"g\":0,\"b\":0,\"a\":1},\"opacity\":1,\"x\":0,\"y\":0}";
        QTest::newRow("fontName as number") << "/annotations/0/fontName"
                                            << "5";
        QTest::newRow("textPadding as text") << "/annotations/0/textPadding"
                                             << "\"8\"";
        QTest::newRow("annotation as array") << "/annotations/0"
                                             << "[]";
    }
    void decodeRejects() {
        QFETCH(QString, pointer);
        QFETCH(QString, replacement);
        Json doc = baseDocument();
        // Shows that the document is good before it is changed, so the refusal comes from the
        // change.
        QVERIFY(EditorEdits::fromJson(doc));
        const Json::json_pointer ptr(pointer.toStdString());
        if (replacement.isEmpty()) {
            // For /annotations/0/id this goes to /annotations/0 and erases id there; a top-level
            // key has the root as its parent.
            doc[ptr.parent_pointer()].erase(ptr.back());
        } else {
            // Creates the member when it isn't in the base document, as for shadow or fontName.
            doc[ptr] = Json::parse(replacement.toStdString());
        }
        QCOMPARE(EditorEdits::fromJson(doc), std::nullopt);
        // Checked again as text, so that decode is shown to apply the same rules.
        QCOMPARE(EditorEdits::decode(dump(doc)), std::nullopt);
    }

    void decodeRejectsBadText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("annotations");
        QTest::newRow("top-level array") << QByteArray("[]");
        // Three bytes short, the top-level object is never closed.
        QTest::newRow("truncated") << dump(baseDocument()).chopped(3);
        // 1e400 is past the largest double, about 1.8e308, and mustn't turn into infinity.
        QTest::newRow("overflowing number") << QByteArray(R"({"annotations":[],"imageSize":[1e400,2]})");
        // The byte ff can't occur in UTF-8. It sits under an unknown key, which is otherwise
        // ignored, so the text is checked as a whole.
        QTest::newRow("invalid utf-8") << QByteArray("{\"annotations\":[],\"imageSize\":[1,2],\"x\":\"\xff\"}");
        // Deeper than the parser's bound: refused, where it used to overflow the stack.
        QTest::newRow("nested 50,000 deep") << "{\"annotations\":[{\"a\":" + QByteArray(50000, '[') +
                                                   QByteArray(50000, ']') + "}],\"imageSize\":[1,2]}";
    }
    void decodeRejectsBadText() {
        QFETCH(QByteArray, text);
        QCOMPARE(EditorEdits::decode(text), std::nullopt);
    }

    void encodeRefusesNonFinite_data() {
        QTest::addColumn<int>("field");
        // The row number picks the case in the switch of the test; a new case runs only if the 7
        // is raised as well.
        for (int i = 0; i < 7; ++i) QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void encodeRefusesNonFinite() {
        QFETCH(int, field);
        EditorEdits edits = *EditorEdits::fromJson(baseDocument());
        Annotation &a = edits.annotations[0];
        switch (field) {
            case 0:
                a.style.strokeWidth = kNaN;
                break;
            case 1:
                // The second point is the bad one, so a check of the first alone wouldn't do.
                a.points = {{1, 2}, {kInf, 3}};
                break;
            case 2:
                a.style.color.a = -kInf;
                break;
            case 3:
                a.style.shadow = ShadowStyle{RGBAColor{}, 1, 0, 0, kNaN};
                break;
            case 4:
                a.style.textPadding = kInf;
                break;
            case 5:
                edits.cropRect = QRectF(0, 0, kInf, 10);
                break;
            case 6:
                edits.imageSize = QSizeF(kNaN, 10);
                break;
        }
        // JSON has no NaN or infinity, and a plain dump by the JSON library writes null for them.
        // For an optional field such as textPadding that would load as none and lose the value
        // silently.
        QCOMPARE(edits.encode(), std::nullopt);
    }

    // Two annotations sharing an id would share one redaction patch, leaving
    // the other area unblurred: repeats get fresh ids when read.
    // A stroke of far more points than the eye can tell apart (a hostile
    // file, or a tablet sampling at a very high rate) loads with the points
    // closer than half a point merged: the line stays within 0.5 of every
    // point drawn, the stroke stays under the bound, and loading again
    // changes nothing.
    void denseStrokesAreSimplifiedOnLoad() {
        Annotation stroke;
        stroke.kind = AnnotationKind::pen;
        // 400 points along a wavy line, then 300,000 within a few points.
        for (int i = 0; i < 400; ++i) stroke.points.append(QPointF(i, 50 + 20 * std::sin(i / 15.0)));
        // These points go round a circle of about radius 3 nearly five times, some 0.0003 apart,
        // so almost all of them can be merged.
        for (int i = 0; i < 300'000; ++i)
            stroke.points.append(QPointF(400 + 3 * std::sin(i / 9973.0), 50 + 3 * std::cos(i / 10009.0)));
        EditorEdits edits;
        edits.annotations.append(stroke);
        edits.imageSize = QSizeF(500, 100);
        const auto loaded = EditorEdits::decode(*edits.encode());
        QVERIFY(loaded);
        const QList<QPointF> kept = loaded->annotations[0].points;
        // Of 300,400 points fewer than 2000 may remain.
        QVERIFY2(kept.size() < 2000, qPrintable(QString::number(kept.size())));
        QCOMPARE(kept.first(), stroke.points.first());
        QCOMPARE(kept.last(), stroke.points.last());
        // Simplifying must leave its own result alone, or a stroke could lose points each time it
        // is saved and loaded.
        QCOMPARE(simplifiedStroke(kept), kept);
        QCOMPARE(EditorEdits::decode(*loaded->encode()), loaded);

        // Every point drawn lies within 0.5 of the simplified line.
        auto distanceToSegment = [](QPointF p, QPointF a, QPointF b) {
            const QPointF ab = b - a;
            const double length = QPointF::dotProduct(ab, ab);
            // length is the squared length of the segment, so t is the projection of p as a
            // fraction of it, held within the ends. When a and b coincide, t = 0 avoids a division
            // by zero and measures to a.
            const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0) : 0.0;
            const QPointF d = p - (a + t * ab);
            return std::hypot(d.x(), d.y());
        };
        // The kept points are a subsequence of the drawn ones: each drawn
        // point is measured against the segment of the kept ones around it.
        double worst = 0;
        qsizetype segment = 0;
        for (qsizetype i = 1; i < stroke.points.size(); ++i) {
            // Moves to the next segment when the drawn point is the kept point that starts it. The
            // limit stops at the last segment, so the final point is measured against that one.
            if (segment + 1 < kept.size() - 1 && stroke.points[i] == kept[segment + 1]) ++segment;
            const qsizetype end = std::min(segment + 1, kept.size() - 1);
            worst = std::max(worst, distanceToSegment(stroke.points[i], kept[segment], kept[end]));
        }
        QVERIFY2(worst <= 0.5, qPrintable(QString::number(worst)));
    }

    void repeatedIdsGetFreshIdsOnLoad() {
        const auto edits = EditorEdits::decode(fixture("edits-duplicate-ids.json"));
        QVERIFY(edits);
        QCOMPARE(edits->annotations.size(), 3);
        const QUuid original = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
        // The first holder keeps the id from the file; three distinct ids below show that the
        // repeats were replaced.
        QCOMPARE(edits->annotations[0].id, original);
        QSet<QUuid> ids;
        for (const Annotation &a : edits->annotations) ids.insert(a.id);
        QCOMPARE(ids.size(), 3);
        // Everything but the id is kept.
        QCOMPARE(edits->annotations[2].kind, AnnotationKind::pixelate);
        QCOMPARE(edits->annotations[1].start, QPointF(200, 10));
    }

    void fontChoices() {
        const auto &choices = EditorFont::choices();
        QCOMPARE(choices.size(), 7);
        // An empty name stands for the system font and is skipped in the loop below, as it names
        // no installed family.
        QCOMPARE(choices[0].name, QString());
        QCOMPARE(choices[0].label, QStringLiteral("System"));
        // Every offered family is installed by the install script's packages.
        for (qsizetype i = 1; i < choices.size(); ++i) {
            QVERIFY2(QFontDatabase::hasFamily(choices[i].name), qPrintable(choices[i].name));
            // QFont echoes the family asked for, so QFontInfo is used to see which one was really
            // matched; a font that isn't installed would show a substitute.
            const QFont f = EditorFont::font(choices[i].name, 20, false);
            // Families that come in two formats carry their foundry: "Nimbus Sans [urw]".
            QCOMPARE(QFontInfo(f).family().section(QStringLiteral(" ["), 0, 0), choices[i].name);
        }
    }

    void fontLabels_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << std::optional<QString>() << "System";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "System";
        // A name that isn't offered gives System rather than the name itself.
        QTest::newRow("not offered") << std::optional<QString>("Arial") << "System";
        QTest::newRow("offered") << std::optional<QString>("Noto Serif") << "Noto Serif";
        // Font names from another platform are shown as the offered family that stands in for
        // them.
        QTest::newRow("elsewhere: Menlo") << std::optional<QString>("Menlo-Regular") << "DejaVu Sans Mono";
        QTest::newRow("elsewhere: Helvetica") << std::optional<QString>("HelveticaNeue") << "Nimbus Sans";
        QTest::newRow("elsewhere: Avenir Next") << std::optional<QString>("AvenirNext-Regular") << "Noto Sans";
        QTest::newRow("elsewhere: Futura") << std::optional<QString>("Futura-Medium") << "URW Gothic";
        QTest::newRow("elsewhere: Georgia") << std::optional<QString>("Georgia") << "Noto Serif";
        QTest::newRow("elsewhere: Baskerville") << std::optional<QString>("Baskerville") << "Nimbus Roman";
        QTest::newRow("case matters") << std::optional<QString>("menlo-regular") << "System";
    }
    void fontLabels() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, label);
        QCOMPARE(EditorFont::label(name), label);
    }

    // Sizes are image points whatever the DPI of the device painted on.
    void fontSizeIsInImagePoints() {
        const QFont reference = EditorFont::font(QStringLiteral("Nimbus Sans"), 40, true);
        QVERIFY(reference.bold());
        const double refAscent = EditorFont::metrics(reference).ascent();
        QVERIFY(refAscent > 25 && refAscent < 45);

        QImage hiDpi(8, 8, QImage::Format_ARGB32_Premultiplied);
        // 144 dots per inch, and an inch is 0.0254 metres: 5669 dots per metre. At that density
        // one point covers two pixels, so a plain 40 point font would be 80 pixels in size unless
        // fontForDevice makes up for it.
        hiDpi.setDotsPerMeterX(qRound(144 / 0.0254));
        hiDpi.setDotsPerMeterY(qRound(144 / 0.0254));
        const QFont painted = EditorFont::fontForDevice(QStringLiteral("Nimbus Sans"), 40, true, &hiDpi);
        // Metrics are taken on the same device; without it QFontMetricsF would not use this
        // image's resolution.
        QVERIFY(std::fabs(QFontMetricsF(painted, &hiDpi).ascent() - refAscent) < 0.5);

        // Absurd sizes from a file are clamped where used.
        QCOMPARE(EditorFont::font(std::nullopt, 1e9, false).pointSizeF(), 1000.0);
        // NaN can't be clamped, as comparisons with it are false, so it gets 30 instead of a
        // limit.
        QCOMPARE(EditorFont::font(std::nullopt, kNaN, false).pointSizeF(), 30.0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorValues)
#include "tst_editor_values.moc"
