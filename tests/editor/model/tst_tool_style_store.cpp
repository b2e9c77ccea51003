/*
 * Runs ToolStyleStore against an INI file in a temporary folder and checks what it reads back.
 * Tests put raw bytes under the store's key, or let save write them, then call load and compare
 * the map it returns. That map has an entry for 15 tools whatever was stored: a readable value
 * replaces the defaults of the tools it names, and an unreadable one leaves the defaults in place.
 * Each test starts from an empty file, because init runs before every test function and data row.
 */
#include "editor/model/ToolStyleStore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

class TestToolStyleStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;

    // The value has to go in as a QByteArray, the type save leaves under this key. A QString is a
    // different case, with its own test below.
    void storeText(const QByteArray &json) { m_settings->setValue(ToolStyleStore::kKey, json); }

private Q_SLOTS:
    void init() {
        // The old QSettings goes first: its destructor writes out pending changes, and would bring
        // the file back if it ran after the removal.
        m_settings.reset();
        QFile::remove(m_dir.filePath("Quibra.conf"));
        m_settings = std::make_unique<QSettings>(m_dir.filePath("Quibra.conf"), QSettings::IniFormat);
    }

    void defaultsForEveryTool_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("opacity");
        // One row per tool, named by its raw value. Only the highlighter's colour, width and
        // opacity and the spotlight's opacity differ from the common row.
        for (EditorTool tool : EditorTools::allCases()) {
            const QString raw = EditorTools::rawValue(tool);
            if (tool == EditorTool::highlighter) {
                QTest::newRow(qPrintable(raw)) << raw << 1.0 << 0.84 << 0.15 << 18.0 << 0.4;
            } else if (tool == EditorTool::spotlight) {
                QTest::newRow(qPrintable(raw)) << raw << 0.98 << 0.23 << 0.19 << 4.0 << 0.68;
            } else {
                QTest::newRow(qPrintable(raw)) << raw << 0.98 << 0.23 << 0.19 << 4.0 << 1.0;
            }
        }
    }
    void defaultsForEveryTool() {
        QFETCH(QString, tool);
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        QFETCH(double, width);
        QFETCH(double, opacity);
        // Nothing has been stored at this point, so load has only the defaults to give.
        const auto styles = ToolStyleStore(*m_settings).load();
        QCOMPARE(styles.size(), size_t(15));
        const ToolStyle &s = styles.at(*EditorTools::fromRawValue(tool));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(s.color, (RGBAColor{r, g, b, 1.0}));
        QCOMPARE(s.strokeWidth, width);
        QCOMPARE(s.opacity, opacity);
        QCOMPARE(s.filled, false);
        QCOMPARE(s.cornerRadius, 10.0);
        QCOMPARE(s.fontSize, 30.0);
        QCOMPARE(s.bold, true);
        QCOMPARE(s.blurStrength, 14.0);
        QVERIFY(!s.fill && !s.shadow && !s.fontName && !s.textBackground && !s.textPadding);
    }

    void saveThenLoadGivesEqualMap() {
        ToolStyleStore store(*m_settings);
        auto styles = ToolStyleStore::defaults();
        ToolStyle &pen = styles[EditorTool::pen];
        // Thirteen decimals: a writer that shortened numbers to, say, six digits would return
        // 0.123457 and fail the comparison of the maps.
        pen.color = RGBAColor{0.1234567890123, 0.2, 0.3, 0.75};
        pen.strokeWidth = 7.5;
        pen.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.3, 2, 3, 5};
        pen.fontName = QStringLiteral("Noto Serif");
        pen.textPadding = 0.0;
        styles[EditorTool::text].textBackground = RGBAColor{1, 1, 1, 0.9};
        store.save(styles);
        m_settings->sync();

        QSettings reopened(m_settings->fileName(), QSettings::IniFormat);
        QCOMPARE(ToolStyleStore(reopened).load(), styles);
        // Stored as bytes of one compact JSON object keyed by raw values.
        const QByteArray stored = reopened.value(ToolStyleStore::kKey).toByteArray();
        // The order of the keys counts. Sorted keys, as QJsonObject gives them, would put "b"
        // before "r" in a colour and "arrow" before "select".
        QVERIFY(stored.startsWith("{\"select\":{\"color\":{\"r\":"));
        // This search of the whole text works because no string in these styles, such as the font
        // name, contains a comma or a line break.
        QVERIFY(!stored.contains('\n') && !stored.contains("\": ") && !stored.contains(", "));
    }

    void storedMembers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("penStored");
        // A style with the eight members that must be there. Shadow, font name and text padding
        // are left out, and the style still loads.
        const QByteArray pen = R"({"color":{"r":0,"g":0.5,"b":1,"a":1},"strokeWidth":9,"filled":true,"opacity":0.5,)"
                               R"("cornerRadius":2,"fontSize":12,"bold":false,"blurStrength":3})";
        QTest::newRow("only pen") << QByteArray("{\"pen\":" + pen + "}") << true;
        // Both members hold a readable style, so they do no harm, but "Pen" does not match "pen"
        // and the pen keeps its default.
        QTest::newRow("wrong case and unknown names ignored")
            << QByteArray("{\"Pen\":" + pen + ",\"marker\":" + pen + "}") << false;
        // The arrow lacks blurStrength. The pen beside it is complete and is still dropped: the
        // value is taken whole or not at all.
        QTest::newRow("one bad member discards all")
            << QByteArray("{\"pen\":" + pen +
                          R"(,"arrow":{"color":{"r":0,"g":0,"b":0,"a":1},"strokeWidth":1,)"
                          R"("filled":false,"opacity":1,"cornerRadius":1,"fontSize":1,"bold":true}})")
            << false;
        // The name is unknown, yet its style is read all the same, and an empty object is not a
        // style. Compare the row above with a complete "marker", which leaves the other members
        // usable.
        QTest::newRow("bad member under an unknown name discards all")
            << QByteArray("{\"pen\":" + pen + ",\"marker\":{}}") << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
        QTest::newRow("not JSON") << QByteArray("pen") << false;
    }
    void storedMembers() {
        QFETCH(QByteArray, json);
        QFETCH(bool, penStored);
        storeText(json);
        const auto styles = ToolStyleStore(*m_settings).load();
        QCOMPARE(styles.size(), size_t(15));
        const ToolStyle &pen = styles.at(EditorTool::pen);
        // The stored pen differs from the default in both members checked: width 9 against 4, bold
        // false against true.
        QCOMPARE(pen.strokeWidth, penStored ? 9.0 : 4.0);
        QCOMPARE(pen.bold, !penStored);
        // The stored style replaces the default whole; other tools keep theirs.
        QCOMPARE(styles.at(EditorTool::highlighter), ToolStyleStore::defaultStyle(EditorTool::highlighter));
        QCOMPARE(styles.at(EditorTool::arrow), ToolStyleStore::defaultStyle(EditorTool::arrow));
    }

    // A hostile value nested far deeper than any style: defaults, not a crash.
    void deeplyNestedValueReadsAsDefaults() {
        // The brackets balance, so the text is well formed and its depth of 50000 is what puts the
        // reader to the test.
        storeText("{\"pen\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + "}");
        QCOMPARE(ToolStyleStore(*m_settings).load(), ToolStyleStore::defaults());
    }

    void valueThatIsNotBytesReadsAsDefaults() {
        m_settings->setValue(ToolStyleStore::kKey, QStringLiteral("{}"));
        m_settings->sync();
        QSettings reopened(m_settings->fileName(), QSettings::IniFormat);
        QCOMPARE(ToolStyleStore(reopened).load(), ToolStyleStore::defaults());
    }

    void nonFiniteStyleWritesNothing() {
        ToolStyleStore store(*m_settings);
        auto styles = ToolStyleStore::defaults();
        store.save(styles);
        // Taken after a good save, so the comparison below notices a value that was removed as
        // well as one that was rewritten.
        const QVariant before = m_settings->value(ToolStyleStore::kKey);
        // JSON has no way to write NaN. One such number in one tool makes save leave the whole
        // earlier value as it was.
        styles[EditorTool::arrow].opacity = std::numeric_limits<double>::quiet_NaN();
        store.save(styles);
        QCOMPARE(m_settings->value(ToolStyleStore::kKey), before);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestToolStyleStore)
#include "tst_tool_style_store.moc"
