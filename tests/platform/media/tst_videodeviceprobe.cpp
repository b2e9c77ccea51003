/*
 * Runs VideoDeviceProbe::openCaptureDevice on a temporary folder that stands in for the device
 * folder and checks which refusal comes back. Each test puts one plain file there, closes it
 * before probing, and expects no grant plus a cause text, so rewording a cause breaks these tests.
 */
#include "platform/media/VideoDeviceProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestVideoDeviceProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noDeviceNodes() {
        QTemporaryDir dir;
        // Only nodes named video* count.
        QFile other(dir.filePath("media0"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        const auto result = VideoDeviceProbe::openCaptureDevice(dir.path());
        QVERIFY(!result.granted);
        QCOMPARE(result.cause, QString("no video device"));
    }

    void nodeThatIsNoCaptureDevice() {
        // Opens, but answers no capture query: not a camera.
        QTemporaryDir dir;
        QFile node(dir.filePath("video0"));
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        const auto result = VideoDeviceProbe::openCaptureDevice(dir.path());
        QVERIFY(!result.granted);
        QCOMPARE(result.cause, QString("no video capture device"));
    }

    void nodeThatDoesNotOpen() {
        // Permission bits don't stop root: the node would open and the probe would get past the
        // failure tested here.
        if (geteuid() == 0) QSKIP("root opens any file");
        QTemporaryDir dir;
        QFile node(dir.filePath("video0"));
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        // An empty set clears every permission bit. It comes last because creating the file needs
        // it to open for writing.
        node.setPermissions({});
        const auto result = VideoDeviceProbe::openCaptureDevice(dir.path());
        QVERIFY(!result.granted);
        QVERIFY2(result.cause.startsWith("video device does not open (errno:"), qPrintable(result.cause));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoDeviceProbe)
#include "tst_videodeviceprobe.moc"
