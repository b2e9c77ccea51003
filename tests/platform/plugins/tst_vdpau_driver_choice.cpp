// libvdpau is pointed at the quiet driver only where it could load no
// driver of its own, never over the user's choice.
#include "platform/VdpauDriverChoice.h"

#include <QTest>

class TestVdpauDriverChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quietOnlyWithoutADriver_data() {
        QTest::addColumn<QStringList>("driverFolder");
        QTest::addColumn<QStringList>("libraryFolder");
        QTest::addColumn<bool>("userChose");
        QTest::addColumn<bool>("libvdpau");
        QTest::addColumn<QString>("quietFolder");
        QTest::addColumn<bool>("quiet");
        // The tracer's file name has the same form as a driver's, yet a folder that holds only
        // these two files must count as having no driver.
        const QStringList tracer{"libvdpau_trace.so.1", "libvdpau_trace.so.1.0.0"};
        const QStringList library{"libvdpau.so.1", "libvdpau.so.1.0.0", "libavutil.so.57"};
        const QString ours = QStringLiteral("/opt/quibra/lib");
        QTest::newRow("no driver: only the tracer") << tracer << library << false << true << ours << true;
        QTest::newRow("no driver folder at all") << QStringList() << library << false << true << ours << true;
        // The tracer stays in the list, so one real driver beside it must be enough to leave the
        // environment alone.
        QTest::newRow("NVIDIA's driver") << (tracer + QStringList{"libvdpau_nvidia.so.1"}) << library << false << true
                                         << ours << false;
        QTest::newRow("Mesa's drivers") << QStringList{"libvdpau_radeonsi.so.1.0.0", "libvdpau_radeonsi.so.1"}
                                        << library << false << true << ours << false;
        // Here the driver sits in the library folder under a plain .so name, so both lists have to
        // be searched.
        QTest::newRow("a driver on the library path")
            << tracer << (library + QStringList{"libvdpau_va_gl.so"}) << false << true << ours << false;
        // The same facts as in the first row but for the user's choice, which alone turns the
        // result around.
        QTest::newRow("the user chose") << tracer << library << true << true << ours << false;
        QTest::newRow("no libvdpau") << QStringList() << QStringList() << false << false << ours << false;
        // An empty folder name means there is nothing to point libvdpau at, so no variable may be
        // set, although no other driver was found.
        QTest::newRow("our driver missing") << tracer << library << false << true << QString() << false;
    }
    void quietOnlyWithoutADriver() {
        QFETCH(QStringList, driverFolder);
        QFETCH(QStringList, libraryFolder);
        QFETCH(QString, quietFolder);
        QFETCH(bool, quiet);
        // The facts are plain values, so the rows need no real driver folders and do not depend on
        // the machine.
        VdpauDriverChoice::Facts facts;
        facts.driverFolderFiles = driverFolder;
        facts.libraryFolderFiles = libraryFolder;
        QFETCH(bool, userChose);
        QFETCH(bool, libvdpau);
        facts.userChose = userChose;
        facts.libvdpauPresent = libvdpau;
        facts.quietDriverFolder = quietFolder;
        const auto variables = VdpauDriverChoice::environment(facts);
        // No variables at all are expected here, not variables with empty values.
        if (!quiet) {
            QVERIFY(variables.isEmpty());
            return;
        }
        using Variables = QList<std::pair<QByteArray, QByteArray>>;
        // The list is compared in order, the path before the driver name. The extra parentheses
        // keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(variables, (Variables{{"VDPAU_DRIVER_PATH", "/opt/quibra/lib"}, {"VDPAU_DRIVER", "quibra_none"}}));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVdpauDriverChoice)
#include "tst_vdpau_driver_choice.moc"
