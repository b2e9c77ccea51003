#include <QApplication>
#include <QFileInfo>
#include <QtTest>

#include "testing/TestMain.h"

// The entry point of a test inside its folder's program: the test runs as if
// it were a program of its own.
class TestTestEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void applicationIsTheOneTheMacroNames() {
        // The program links Qt Widgets; the macro still asks for a
        // QGuiApplication, as QTEST_MAIN did in a test linking Qt Gui only.
        QVERIFY(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
        QVERIFY(!qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void runsUnderTheTestsOwnName() {
        // Settings and data folders of a test are named after the application.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_test_entry"));
        const QStringList arguments = QCoreApplication::arguments();
        QVERIFY(!arguments.isEmpty());
        QCOMPARE(QFileInfo(arguments.first()).fileName(), QStringLiteral("tst_test_entry"));
        QVERIFY(!arguments.mid(1).contains(QStringLiteral("tst_test_entry")));
    }

    void namesTestsAfterTheirSourceFiles_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("absolute") << QByteArray("/src/tests/capture/tst_pinned.cpp") << QByteArray("tst_pinned");
        QTest::newRow("relative") << QByteArray("tests/tst_a.cpp") << QByteArray("tst_a");
        QTest::newRow("bare") << QByteArray("tst_b.cpp") << QByteArray("tst_b");
        QTest::newRow("no extension") << QByteArray("dir/tst_c") << QByteArray("tst_c");
    }
    void namesTestsAfterTheirSourceFiles() {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, name);
        QCOMPARE(quibra::testing::testNameOfSource(source.constData()), name);
    }
};

QUIBRA_TEST_GUI_MAIN(TestTestEntry)
#include "tst_test_entry.moc"
