#include "app/PlatformLoader.h"
#include "platform/WindowSystem.h"
#include "platform/x11/XcbTestClient.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/RecordingBarController.h"
#include "recording/session/RecorderState.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The output as sway shows it, through grim.
QImage swayOutput() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.png"));
    QProcess grim;
    grim.start(QStringLiteral("grim"), {path});
    if (!grim.waitForFinished(20000) || grim.exitCode() != 0) return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Where the X server has the window `id` on the root.
std::optional<QRect> placeOnRoot(quint32 id) {
    XcbTestClient x;
    if (!x.ok()) return std::nullopt;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, id), nullptr);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        x.connection, xcb_translate_coordinates(x.connection, id, x.root, 0, 0), nullptr);
    std::optional<QRect> place;
    if (geometry && origin) place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return place;
}

}  // namespace

// The recording bar under sway, which centres every managed Xwayland window
// whatever place it asks for: the bar stands where X11 puts it, beside the
// recorded area, and the compositor shows it there.
class TestWaylandRecordingBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("QUIBRA_TEST_WAYLAND") == "gnome")
            QSKIP("needs the sway test session: QUIBRA_TEST_WAYLAND=1 scripts/test-session");
        WindowSystem::install(PlatformLoader(QString()).windowSystem());
        QVERIFY(WindowSystem::current().centresClientWindows());
    }
    void cleanupTestCase() { WindowSystem::install(nullptr); }

    void barStandsBesideTheRecordedArea() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // An area in the top left: the bar's place (bottom right) is clear of it.
        const std::optional<QRect> recorded = QRect(screen.topLeft(), screen.size() / 3);
        RecorderState recorder;
        RecordingBarController bar{{recorder, [&] { return recorded; }, {}, {}}};
        bar.show();
        QVERIFY(bar.window());
        const QRect body = bar.window()->bodyRect();
        const QPoint expected =
            OverlayGeometry::placeBar(RecordingBarController::screenAreas(), body.size(), recorded).origin -
            body.topLeft();
        const QRect wanted(expected, bar.window()->size());
        // Not where sway would centre it.
        QVERIFY(wanted.center() != screen.center());
        const quint32 id = quint32(bar.window()->winId());
        QTRY_COMPARE_WITH_TIMEOUT(placeOnRoot(id).value_or(QRect()), wanted, 10000);
        // The compositor shows the bar's body there, and nothing of it in
        // the middle of the output.
        const QRect shownBody = body.translated(wanted.topLeft());
        const QRgb background = QColor(qEnvironmentVariable("QUIBRA_TEST_WAYLAND_BACKGROUND")).rgb();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage out = swayOutput();
                return !out.isNull() && out.pixel(shownBody.center()) != background &&
                       out.pixel(screen.center()) == background;
            },
            20000));
        bar.hide();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWaylandRecordingBar)
#include "tst_wayland_recording_bar.moc"
