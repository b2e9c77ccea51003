/*
 * Checks the tray's menu and button first as plain data and then as real Qt objects. The model
 * tests feed a StatusMenuState to StatusMenuModel and compare the entries or button it returns,
 * with no tray or fixture involved. The tray tests build a TrayFixture, change its settings,
 * recorder, uploads or permissions, then call rebuildStatusMenu or updateStatusIcon by hand, since
 * the checks read the item after such a call. Counters on the item tell an update in place from a
 * rebuild. The picture tests read pixels of icons, the progress ring and a grabbed menu, and some
 * also save images for a person to look at.
 */
#include "ShellFakes.h"
#include "recording/session/RecorderState.h"
#include "app/DeferredIconEngine.h"
#include "app/StatusIcons.h"
#include "app/StatusMenuModel.h"
#include "app/TrayStatusItem.h"
#include "core/SettingsModel.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// Fed in as a clock or progress value. NaN fails every ordered comparison, so clamping with
// less-than tests alone can let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The order counts: new snip, select area, scroll snip, record, stop. Swapping two strings here
// would move shortcuts to other entries in every expected menu below.
StatusMenuShortcuts defaultShortcuts() {
    return {"Ctrl+Super+C", "Ctrl+Super+X", "Ctrl+Super+S", "Ctrl+Super+R", "Ctrl+Super+E"};
}

// The base that the other states are copied from. Updates are switched on here because the
// expected menus list "Check for Updates…" as enabled unless a row says otherwise.
StatusMenuState idleState() {
    StatusMenuState state;
    state.canCheckForUpdates = true;
    state.shortcuts = defaultShortcuts();
    return state;
}

// One line per entry: "---" for a separator, "-" before a disabled entry's
// title, "!" before one drawn in the warning colour.
QStringList lines(const QList<StatusMenuEntry> &entries) {
    QStringList out;
    for (const StatusMenuEntry &entry : entries) {
        if (entry.separator) {
            out << QStringLiteral("---");
            continue;
        }
        // An entry that is both disabled and in the warning colour would read "-!Title". Global
        // shortcuts are part of the model's title, after two spaces, so they are compared here
        // too.
        out << QString(entry.enabled ? "" : "-") + (entry.attention ? "!" : "") + entry.title;
    }
    return out;
}

// Builds a whole expected menu around the part that changes: four snip entries and a separator
// before it, then Capture Vault, a separator and the tail. With the two middle entries of the idle
// menu that makes 14 lines.
QStringList withMiddle(const QStringList &middle,
                       const QStringList &tail = {"Permissions Guide…", "About Quibra", "Check for Updates…",
                                                  "Preferences...", "Quit Quibra"}) {
    QStringList out = {"New Snip  Ctrl+Super+C", "Select Area  Ctrl+Super+X", "Scroll Snip  Ctrl+Super+S", "Paste Snip",
                       "---"};
    out << middle << "Capture Vault"
        << "---" << tail;
    return out;
}

// The order of the members matters. The settings take their paths from dir, and the item is built
// from the four objects above it, so it has to come last; it is then also destroyed first, while
// they still exist.
struct TrayFixture {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    RecorderState recorder;
    FakeUploads uploads;
    FakePermissions permissions;
    TrayStatusItem item{{settings, recorder, uploads, permissions}};
    TrayFixture() {
        // Makes the tray's menu agree with idleState, where checking for updates is possible, so
        // the same withMiddle lists serve both kinds of test.
        item.updateAvailability = [] { return TrayStatusItem::UpdateAvailability{true, {}}; };
    }
    // The texts with the shortcut column's tab read as the model's two spaces.
    QStringList actionTexts() {
        QStringList out;
        for (QAction *action : item.menu()->actions())
            out << (action->isSeparator() ? "---" : action->text().replace('\t', "  "));
        return out;
    }
    // Finds an entry by its command and returns the action at the same index. This holds only
    // while the menu has exactly one action per shown entry, separators included. The result is
    // nullptr when the command is not in the menu, so callers look it up again after a rebuild and
    // dereference it only where the entry must exist.
    QAction *action(StatusMenuCommand command) {
        const QList<StatusMenuEntry> &entries = item.shownEntries();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).command == command) return item.menu()->actions().at(i);
        }
        return nullptr;
    }
};

// QVERIFY returns from this helper only, so after a failed save the test is marked as failed but
// its caller runs on. The result of mkpath is not looked at; a folder that could not be made shows
// up as a failed save.
void saveScreen(const QImage &image, const QString &name) {
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QVERIFY(image.save(QStringLiteral(QUIBRA_SCREENS_DIR "/") + name));
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". The class
// holds no members, and each test builds its own state or fixture, so no test depends on one that
// ran before it.
class TestStatusMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuPerState_data();
    void menuPerState();
    void buttonPerState_data();
    void buttonPerState();
    void symbolsAndKeys();
    void longOrOddFileNames();
    void everySymbolHasAPicture();
    void progressRing_data();
    void progressRing();
    void menuFollowsStateWithoutNeedlessRebuilds();
    void shortcutsStandInOneRightAlignedColumn();
    void uploadLineUpdatesInPlaceWhileOpen();
    void iconChangesOnlyWithItsPicture();
    void iconsDrawWhenFirstAskedFor();
    void screenshots();
};

// Later rows are copies of earlier ones: "paused" and "recording with upload" both start from the
// recording state, so a change to that state reaches them as well.
void TestStatusMenu::menuPerState_data() {
    QTest::addColumn<StatusMenuState>("state");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("idle") << idleState() << withMiddle({"Record Screen  Ctrl+Super+R", "Upload Video"});

    StatusMenuState recording = idleState();
    recording.isRecording = true;
    // The recording time appears nowhere in the expected entries; the clock belongs to the button,
    // which buttonPerState checks.
    recording.recordingTime = 187;
    QTest::newRow("recording") << recording
                               << withMiddle({"Pause Recording", "Stop Recording  Ctrl+Super+E", "Upload Video"});

    StatusMenuState paused = recording;
    paused.isPaused = true;
    QTest::newRow("paused") << paused
                            << withMiddle({"Resume Recording", "Stop Recording  Ctrl+Super+E", "Upload Video"});

    // A paused flag without a recording means nothing.
    StatusMenuState stalePause = idleState();
    stalePause.isPaused = true;
    QTest::newRow("paused flag while idle")
        << stalePause << withMiddle({"Record Screen  Ctrl+Super+R", "Upload Video"});

    StatusMenuState upload = idleState();
    // 0.415 is 41.5 percent and is shown rounded, as 42%. A running upload adds a disabled line of
    // its own and also disables "Upload Video".
    upload.videoUpload = VideoUploadStatus{"clip.mp4", 0.415};
    QTest::newRow("upload 41.5%") << upload
                                  << withMiddle(
                                         {"Record Screen  Ctrl+Super+R", "-Uploading clip.mp4  42%", "-Upload Video"});

    StatusMenuState both = recording;
    // 0.07 * 100 comes out slightly above 7 in double arithmetic, so rounding up would print 8%.
    // The row also fixes the order: the recording entries come before the upload line.
    both.videoUpload = VideoUploadStatus{"clip.mp4", 0.07};
    QTest::newRow("recording with upload")
        << both
        << withMiddle({"Pause Recording", "Stop Recording  Ctrl+Super+E", "-Uploading clip.mp4  7%", "-Upload Video"});

    StatusMenuState missing = idleState();
    // The permissions entry keeps its place in the tail but changes its title and gets the warning
    // colour, so this row has to pass a full tail of its own.
    missing.needsOnboarding = true;
    QTest::newRow("permissions missing") << missing
                                         << withMiddle({"Record Screen  Ctrl+Super+R", "Upload Video"},
                                                       {"!Fix Permissions", "About Quibra", "Check for Updates…",
                                                        "Preferences...", "Quit Quibra"});

    StatusMenuState noFeed = idleState();
    // The entry stays in the menu, only disabled. The reason is not part of its title and so does
    // not show in these lines; menuFollowsStateWithoutNeedlessRebuilds checks it as a tooltip.
    noFeed.canCheckForUpdates = false;
    noFeed.updatesUnavailableReason = "Updates for Quibra come from your package manager.";
    QTest::newRow("no update feed") << noFeed
                                    << withMiddle({"Record Screen  Ctrl+Super+R", "Upload Video"},
                                                  {"Permissions Guide…", "About Quibra", "-Check for Updates…",
                                                   "Preferences...", "Quit Quibra"});
}

void TestStatusMenu::menuPerState() {
    QFETCH(StatusMenuState, state);
    QFETCH(QStringList, expected);
    const QList<StatusMenuEntry> entries = StatusMenuModel::entries(state);
    QCOMPARE(lines(entries), expected);
    // The menu has no state of its own: the same state gives the same menu.
    QVERIFY(StatusMenuModel::entries(state) == entries);
}

// "uploading" decides whether the state has an upload at all, so a progress of 0.0 can mean either
// no upload or one that has just begun. During an upload the expected symbol is empty, because the
// ring takes its place.
void TestStatusMenu::buttonPerState_data() {
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("uploading");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<double>("ring");

    QTest::newRow("idle") << false << false << 0.0 << 0.0 << false << "bolt.fill"
                          << ""
                          << "Quibra" << 0.0;
    // Seconds are cut off, not rounded: 187.9 becomes 187, which is 3 * 60 + 7, so 03:07 and not
    // 03:08.
    QTest::newRow("recording 03:07") << true << false << 187.9 << 0.0 << false << "record.circle.fill"
                                     << " 03:07"
                                     << "Quibra recording" << 0.0;
    // Minutes run on past 59 instead of turning into hours: 4502 = 75 * 60 + 2.
    QTest::newRow("recording 75:02") << true << false << 4502.0 << 0.0 << false << "record.circle.fill"
                                     << " 75:02"
                                     << "Quibra recording" << 0.0;
    QTest::newRow("paused") << true << true << 187.0 << 0.0 << false << "pause.circle.fill"
                            << " 03:07"
                            << "Quibra recording paused" << 0.0;
    // Clock values no recording can have still give a clock, never a
    // garbage or negative one.
    QTest::newRow("clock NaN") << true << false << kNaN << 0.0 << false << "record.circle.fill"
                               << " 00:00"
                               << "Quibra recording" << 0.0;
    QTest::newRow("clock negative") << true << false << -5.0 << 0.0 << false << "record.circle.fill"
                                    << " 00:00"
                                    << "Quibra recording" << 0.0;
    QTest::newRow("clock -inf") << true << false << -std::numeric_limits<double>::infinity() << 0.0 << false
                                << "record.circle.fill"
                                << " 00:00"
                                << "Quibra recording" << 0.0;
    // The clock stops at the largest 32-bit int: 2147483647 = 35791394 * 60 + 7. The limit has to
    // be applied before the conversion, because converting a double that is out of range to an int
    // is undefined in C++.
    QTest::newRow("clock inf") << true << false << std::numeric_limits<double>::infinity() << 0.0 << false
                               << "record.circle.fill"
                               << " 35791394:07"
                               << "Quibra recording" << 0.0;
    QTest::newRow("clock huge") << true << false << 1e300 << 0.0 << false << "record.circle.fill"
                                << " 35791394:07"
                                << "Quibra recording" << 0.0;
    // The title and the description carry the rounded 42, while the ring keeps the exact 0.415.
    // The next row has the same texts and differs only in the ring.
    QTest::newRow("upload 41.5%") << false << false << 0.0 << 0.415 << true << ""
                                  << " 42%"
                                  << "Quibra uploading video, 42 percent" << 0.415;
    QTest::newRow("upload 42%") << false << false << 0.0 << 0.42 << true << ""
                                << " 42%"
                                << "Quibra uploading video, 42 percent" << 0.42;
    QTest::newRow("upload 0") << false << false << 0.0 << 0.0 << true << ""
                              << " 0%"
                              << "Quibra uploading video, 0 percent" << 0.0;
    // The limit applies to the text and the ring alike: 1.7 becomes 100% and 1.0.
    QTest::newRow("upload above 1") << false << false << 0.0 << 1.7 << true << ""
                                    << " 100%"
                                    << "Quibra uploading video, 100 percent" << 1.0;
    QTest::newRow("upload NaN") << false << false << 0.0 << kNaN << true << ""
                                << " 0%"
                                << "Quibra uploading video, 0 percent" << 0.0;
    QTest::newRow("upload -inf") << false << false << 0.0 << -std::numeric_limits<double>::infinity() << true << ""
                                 << " 0%"
                                 << "Quibra uploading video, 0 percent" << 0.0;
    // The recording wins the button; the upload stays in the menu.
    QTest::newRow("recording with upload") << true << false << 61.0 << 0.5 << true << "record.circle.fill"
                                           << " 01:01"
                                           << "Quibra recording" << 0.0;
}

void TestStatusMenu::buttonPerState() {
    QFETCH(bool, recording);
    QFETCH(bool, paused);
    QFETCH(double, seconds);
    QFETCH(double, progress);
    QFETCH(bool, uploading);
    QFETCH(QString, symbol);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(double, ring);
    StatusMenuState state = idleState();
    state.isRecording = recording;
    state.isPaused = paused;
    state.recordingTime = seconds;
    // Without an upload the optional stays empty, and the progress column is then unused.
    if (uploading) state.videoUpload = VideoUploadStatus{"clip.mp4", progress};
    const StatusButtonState button = StatusMenuModel::button(state);
    QCOMPARE(button.symbol, symbol);
    QCOMPARE(button.title, title);
    QCOMPARE(button.accessibilityDescription, description);
    // QCOMPARE allows doubles only a tiny relative difference, so a ring rounded to 0.42 would
    // fail against the expected 0.415.
    QCOMPARE(button.ringProgress, ring);
    // A tray shows no text: the clock or percentage is in the tooltip.
    if (!title.isEmpty()) QVERIFY2(button.toolTip.endsWith(title), qPrintable(button.toolTip));
    if (title.isEmpty()) QCOMPARE(button.toolTip, QStringLiteral("Quibra"));
}

void TestStatusMenu::symbolsAndKeys() {
    StatusMenuState state = idleState();
    // Recording together with an upload brings the pause, stop and upload lines into one menu, so
    // their symbols are checked in a single pass and in menu order.
    state.isRecording = true;
    state.videoUpload = VideoUploadStatus{"clip.mp4", 0.5};
    QStringList symbols;
    QStringList keys;
    for (const StatusMenuEntry &entry : StatusMenuModel::entries(state)) {
        if (entry.separator) continue;
        symbols << entry.symbol;
        if (!entry.keyEquivalent.isEmpty()) keys << entry.title + "=" + entry.keyEquivalent;
    }
    QCOMPARE(symbols, (QStringList{"camera.viewfinder", "crop", "scroll", "doc.on.clipboard", "pause.circle.fill",
                                   "stop.circle.fill", "arrow.up.circle.fill", "video.badge.plus",
                                   "square.stack.3d.up.fill", "hand.raised.square.fill", "bolt.square.fill",
                                   "arrow.triangle.2.circlepath", "gearshape", "power"}));
    // Only these two entries have a key equivalent, which the tray turns into Ctrl+, and Ctrl+Q.
    // The global shortcuts are text in the titles and must not turn up here.
    QCOMPARE(keys, (QStringList{"Preferences...=,", "Quit Quibra=q"}));
}

void TestStatusMenu::longOrOddFileNames() {
    StatusMenuState state = idleState();
    // The name has 204 characters. Entry 6 is the upload line in the idle menu: snips at 0 to 3,
    // the separator at 4, "Record Screen" at 5.
    state.videoUpload = VideoUploadStatus{QString(200, 'a') + ".mp4", 0.5};
    QString line = StatusMenuModel::entries(state).at(6).title;
    // The limit covers the whole line, with "Uploading " and the percentage. The next checks
    // require that the cut is marked with an ellipsis and that the end of the name, with its
    // extension, survives.
    QVERIFY2(line.size() < 80, qPrintable(line));
    QVERIFY(line.contains(QChar(0x2026)));
    QVERIFY(line.endsWith("a.mp4  50%"));

    // A line break in a name must not split the menu line.
    state.videoUpload = VideoUploadStatus{"two\nlines.mp4", 0.5};
    line = StatusMenuModel::entries(state).at(6).title;
    QCOMPARE(line, QStringLiteral("Uploading two lines.mp4  50%"));
}

void TestStatusMenu::everySymbolHasAPicture() {
    QSet<QString> symbols;
    StatusMenuState state = idleState();
    for (bool recording : {false, true}) {
        for (bool paused : {false, true}) {
            for (bool missing : {false, true}) {
                state.isRecording = recording;
                state.isPaused = paused;
                state.needsOnboarding = missing;
                // Missing permissions and an upload are switched together, which keeps the loop at
                // eight states. The button is seen both with its idle symbol and with none, and an
                // empty symbol is not collected.
                state.videoUpload = missing ? std::optional(VideoUploadStatus{"a.mp4", 0.1}) : std::nullopt;
                for (const StatusMenuEntry &entry : StatusMenuModel::entries(state)) {
                    if (!entry.separator) symbols << entry.symbol;
                }
                const QString buttonSymbol = StatusMenuModel::button(state).symbol;
                if (!buttonSymbol.isEmpty()) symbols << buttonSymbol;
            }
        }
    }
    // The set drops duplicates, so this counts distinct symbols over all eight states. Adding or
    // removing a symbol means changing the number; without it, a symbol that dropped out would go
    // unnoticed.
    QCOMPARE(symbols.size(), 19);
    for (const QString &symbol : symbols) {
        const QImage image = StatusIcons::symbolImage(symbol, 32, Qt::black);
        QVERIFY2(!image.isNull(), qPrintable(symbol));
        // Drawn, and drawn in the tint only.
        int covered = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Fully transparent pixels show no colour, so they are left out of both the tint
                // check and the count.
                if (c.alpha() == 0) continue;
                ++covered;
                QVERIFY2(c.red() == 0 && c.green() == 0 && c.blue() == 0, qPrintable(symbol));
            }
        }
        // More than 60 of the 1024 pixels must be covered, so a picture that loads but draws next
        // to nothing fails.
        QVERIFY2(covered > 60, qPrintable(symbol));
    }
    // A symbol without a picture leaves the entry without an image.
    QVERIFY(StatusIcons::symbolImage("no.such.symbol", 32, Qt::black).isNull());
    QVERIFY(StatusIcons::menuIcon("no.such.symbol", Qt::black).isNull());
    // "crop" has a picture, and this path would lead back to it if the name were simply joined to
    // the icon folder. A symbol name must not be followed as a path.
    QVERIFY(StatusIcons::symbolImage("../icons/crop", 32, Qt::black).isNull());
}

// The tray icon and the menu's symbols are drawn when first painted (after
// the icon docked), once, and show what the icon drawn at once would.
void TestStatusMenu::iconsDrawWhenFirstAskedFor() {
    // Counts how often the maker runs. Each size has its own colour, so a single pixel shows which
    // picture was handed out.
    int made = 0;
    const QIcon deferred = DeferredIconEngine::icon([&made] {
        ++made;
        QIcon icon;
        for (const int side : {16, 32}) {
            QPixmap picture(side, side);
            picture.fill(side == 16 ? Qt::red : Qt::blue);
            icon.addPixmap(picture);
        }
        return icon;
    });
    // The copy is made before anything is drawn. It is painted first and the original second, yet
    // the maker may run only once for both, so copies must share the result.
    const QIcon copy = deferred;
    QVERIFY(!deferred.isNull());
    // This has to stand before the first pixmap call. It shows that neither copying the icon nor
    // asking isNull makes it draw.
    QCOMPARE(made, 0);
    QCOMPARE(copy.pixmap(16, 16).toImage().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(deferred.pixmap(32, 32).toImage().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(deferred.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    QCOMPARE(made, 1);

    StatusButtonState idle;
    idle.symbol = QStringLiteral("bolt.fill");
    const QIcon tray = StatusIcons::trayIcon(idle);
    // At every size the icon drawn on demand must have the same pixels as the picture drawn
    // directly.
    for (const int side : {16, 22, 24, 32, 48, 64})
        QCOMPARE(tray.pixmap(side, side).toImage(), StatusIcons::trayImage(idle, side));
}

// The points go clockwise from the top, the way the arc grows, so each row is a run of 255
// followed by a run of 77.
void TestStatusMenu::progressRing_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("upperRight");
    QTest::addColumn<int>("belowRight");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("left");
    // Alpha at points on the circle: 77 is the faint track, 255 the arc.
    QTest::newRow("0") << 0.0 << 77 << 77 << 77 << 77 << 77;
    QTest::newRow("NaN") << kNaN << 77 << 77 << 77 << 77 << 77;
    // A quarter arc ends at three o'clock: the upper right is covered and the point below it is
    // still track.
    QTest::newRow("0.25") << 0.25 << 255 << 255 << 77 << 77 << 77;
    // Half an arc ends at the bottom, so that point is already covered while the left one is not.
    QTest::newRow("0.5") << 0.5 << 255 << 255 << 255 << 255 << 77;
    QTest::newRow("1") << 1.0 << 255 << 255 << 255 << 255 << 255;
    QTest::newRow("above 1") << 3.0 << 255 << 255 << 255 << 255 << 255;
}

void TestStatusMenu::progressRing() {
    QFETCH(double, progress);
    QFETCH(int, top);
    QFETCH(int, upperRight);
    QFETCH(int, belowRight);
    QFETCH(int, bottom);
    QFETCH(int, left);
    // 15 points at 4 pixels each: the circle's centre line has radius 24
    // around (30, 30); the stroke is 8 pixels wide.
    const QImage ring = StatusIcons::progressRingImage(progress, 4);
    // 15 points at a scale of 4 give 60 pixels, and the device pixel ratio of 4 keeps the icon 15
    // points wide when it is painted.
    QCOMPARE(ring.size(), QSize(60, 60));
    QCOMPARE(ring.devicePixelRatio(), 4.0);
    auto alpha = [&](int x, int y) { return ring.pixelColor(x, y).alpha(); };
    // Allows for small differences from antialiasing and rounding; the two expected levels, 77 and
    // 255, are far apart.
    auto near = [](int actual, int expected) { return std::abs(actual - expected) <= 3; };
    QVERIFY2(near(alpha(30, 7), top), qPrintable(QString::number(alpha(30, 7))));
    // The point lies 17 pixels right of the centre and 17 above it, about 24 away and so on the
    // centre line. The next point is 23 right and 6 below, about 6 pixels along the circle past
    // three o'clock, while the round cap reaches only 4.
    QVERIFY2(near(alpha(47, 13), upperRight), qPrintable(QString::number(alpha(47, 13))));
    // Just below three o'clock, past the round cap of a quarter arc.
    QVERIFY2(near(alpha(53, 36), belowRight), qPrintable(QString::number(alpha(53, 36))));
    QVERIFY2(near(alpha(30, 53), bottom), qPrintable(QString::number(alpha(30, 53))));
    QVERIFY2(near(alpha(7, 30), left), qPrintable(QString::number(alpha(7, 30))));
    // Inside and outside the circle nothing is drawn.
    QCOMPARE(alpha(30, 30), 0);
    QCOMPARE(alpha(1, 1), 0);
    // Black, like a template image.
    const QColor arc = ring.pixelColor(30, 7);
    QVERIFY(arc.red() == 0 && arc.green() == 0 && arc.blue() == 0);
}

void TestStatusMenu::menuFollowsStateWithoutNeedlessRebuilds() {
    TrayFixture f;
    f.item.rebuildStatusMenu();
    // The count covers full rebuilds only. Each step below compares it with the total so far, so
    // the steps depend on their order.
    QCOMPARE(f.item.menuRebuilds(), 1);
    QCOMPARE(f.actionTexts(), withMiddle({"Record Screen  Ctrl+Super+R", "Upload Video"}));
    for (QAction *action : f.item.menu()->actions()) {
        if (!action->isSeparator()) QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
    }
    QCOMPARE(f.action(StatusMenuCommand::openSettings)->shortcut(), QKeySequence("Ctrl+,"));
    QCOMPARE(f.action(StatusMenuCommand::quit)->shortcut(), QKeySequence("Ctrl+Q"));

    // Nothing changed: nothing is rebuilt.
    f.item.rebuildStatusMenu();
    QCOMPARE(f.item.menuRebuilds(), 1);

    // A new binding changes a title only: updated in place at once.
    f.settings.setHotkeyFullSnipKeyCode(0);  // A
    // Key code 0 is a real key, A, and must not be taken for "no key". Only the key was changed,
    // so Ctrl+Super stays in the text.
    f.item.rebuildStatusMenu();
    QCOMPARE(f.item.menuRebuilds(), 1);
    QCOMPARE(f.item.menu()->actions().at(0)->text(), QStringLiteral("New Snip\tCtrl+Super+A"));

    // Recording changes the entries: rebuilt.
    f.recorder.setRecording(true);
    f.item.rebuildStatusMenu();
    QCOMPARE(f.item.menuRebuilds(), 2);
    QVERIFY(f.action(StatusMenuCommand::togglePause));

    // A choice reaches the command handler.
    QList<StatusMenuCommand> chosen;
    // The handler is set after the menu was built, so the actions must look it up when triggered.
    // Quit only reaches this list, which is why the test goes on running.
    f.item.onCommand = [&](StatusMenuCommand command) { chosen << command; };
    f.action(StatusMenuCommand::stopRecording)->trigger();
    f.action(StatusMenuCommand::quit)->trigger();
    QCOMPARE(chosen, (QList<StatusMenuCommand>{StatusMenuCommand::stopRecording, StatusMenuCommand::quit}));

    // Grants and update availability change enabled states: rebuilt.
    f.permissions.granted = false;
    f.item.rebuildStatusMenu();
    QCOMPARE(f.item.menuRebuilds(), 3);
    // Bold type is how the menu marks an entry that needs attention.
    QVERIFY(f.action(StatusMenuCommand::openOnboarding)->font().bold());
    // The availability function is swapped while the menu exists, so the next rebuild has to ask
    // it again and not rely on an earlier answer.
    f.item.updateAvailability = [] { return TrayStatusItem::UpdateAvailability{false, "No feed."}; };
    f.item.rebuildStatusMenu();
    QCOMPARE(f.item.menuRebuilds(), 4);
    QVERIFY(!f.action(StatusMenuCommand::checkForUpdates)->isEnabled());
    QCOMPARE(f.action(StatusMenuCommand::checkForUpdates)->toolTip(), QStringLiteral("No feed."));
}

void TestStatusMenu::uploadLineUpdatesInPlaceWhileOpen() {
    TrayFixture f;
    f.uploads.video = VideoUploadStatus{"Q&A.mp4", 0.10};
    f.item.rebuildStatusMenu();
    QCOMPARE(f.item.menuRebuilds(), 1);
    // The pointer is kept so that a later check can show that the same action object is still in
    // the menu after all the updates.
    QAction *line = f.action(StatusMenuCommand::uploadLine);
    QVERIFY(line);
    // The name's own ampersand shows as one, not as an accelerator.
    QCOMPARE(line->text(), QStringLiteral("Uploading Q&&A.mp4  10%"));
    QVERIFY(!line->isEnabled());
    QVERIFY(!f.action(StatusMenuCommand::uploadVideo)->isEnabled());

    f.item.menu()->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(f.item.menu()));
    // Ticks arrive far faster than the line changes: the newest value shows
    // within the interval, the menu is never rebuilt and stays open.
    for (int percent = 11; percent <= 40; ++percent) {
        // Runs through 30 values without returning to the event loop, so updates held back by a
        // timer cannot show until the loop is over.
        f.uploads.video->progress = percent / 100.0;
        f.item.rebuildStatusMenu();
    }
    // Which percentage shows at this moment depends on timing, so only the form is checked. The
    // wait that follows proves that the last value, 40%, is not lost with the ones skipped.
    QVERIFY(line->text().endsWith("%"));
    QTRY_COMPARE(line->text(), QStringLiteral("Uploading Q&&A.mp4  40%"));
    QCOMPARE(f.item.menuRebuilds(), 1);
    QCOMPARE(f.action(StatusMenuCommand::uploadLine), line);
    QVERIFY(f.item.menu()->isVisible());

    // The upload ends: the line goes and "Upload Video" is enabled again.
    f.uploads.video.reset();
    f.item.rebuildStatusMenu();
    // Here the set of entries changes, so a rebuild is right even though the menu is open. The
    // kept line pointer is not used from here on.
    QCOMPARE(f.item.menuRebuilds(), 2);
    QVERIFY(!f.action(StatusMenuCommand::uploadLine));
    QVERIFY(f.action(StatusMenuCommand::uploadVideo)->isEnabled());
    f.item.menu()->hide();
}

void TestStatusMenu::iconChangesOnlyWithItsPicture() {
    TrayFixture f;
    f.item.updateStatusIcon();  // no tray yet: nothing
    QCOMPARE(f.item.iconChanges(), 0);
    f.item.createStatusItem();
    // Creating the tray sets its first picture, which counts as one change. The counts below are
    // running totals: 2 recording, 3 paused, 4 upload, 5 ring moved, 6 bolt again.
    QCOMPARE(f.item.iconChanges(), 1);
    QCOMPARE(f.item.tray()->toolTip(), QStringLiteral("Quibra"));

    f.recorder.setRecording(true);
    f.recorder.setRecordingTime(187);
    f.item.updateStatusIcon();
    QCOMPARE(f.item.iconChanges(), 2);
    QCOMPARE(f.item.tray()->toolTip(), QStringLiteral("Quibra recording 03:07"));
    // The clock ticks: the tooltip follows, the picture stays.
    f.recorder.setRecordingTime(188);
    f.item.updateStatusIcon();
    QCOMPARE(f.item.iconChanges(), 2);
    QCOMPARE(f.item.tray()->toolTip(), QStringLiteral("Quibra recording 03:08"));
    f.recorder.setPaused(true);
    f.item.updateStatusIcon();
    QCOMPARE(f.item.iconChanges(), 3);
    QCOMPARE(f.item.tray()->toolTip(), QStringLiteral("Quibra recording paused 03:08"));

    f.recorder.setRecording(false);
    f.uploads.video = VideoUploadStatus{"clip.mp4", 0.415};
    f.item.updateStatusIcon();
    // Going from the paused look to the upload look must show at once; only progress within an
    // upload may wait.
    QCOMPARE(f.item.iconChanges(), 4);
    QCOMPARE(f.item.tray()->toolTip(), QStringLiteral("Quibra uploading video, 42%"));
    // 0.415 and 0.4151 both read 42%, and so small a step must not cost a new tray icon.
    f.uploads.video->progress = 0.4151;  // the same picture
    f.item.updateStatusIcon();
    QCOMPARE(f.item.iconChanges(), 4);
    // The ring moves on: the tooltip at once, the picture a moment later.
    f.uploads.video->progress = 0.43;
    f.item.updateStatusIcon();
    QCOMPARE(f.item.tray()->toolTip(), QStringLiteral("Quibra uploading video, 43%"));
    // The picture follows after a delay, so the count is polled here, while the tooltip above is
    // compared directly.
    QTRY_COMPARE(f.item.iconChanges(), 5);
    // The upload ends: the bolt shows at once.
    f.uploads.video.reset();
    f.item.updateStatusIcon();
    QCOMPARE(f.item.iconChanges(), 6);
}

void TestStatusMenu::screenshots() {
    struct Shot {
        const char *name;
        // Runs on a new fixture before its first rebuild, so each shot shows a menu built from its
        // state and takes nothing over from the shot before.
        std::function<void(TrayFixture &)> set;
    };
    const QList<Shot> shots = {
        {"idle", [](TrayFixture &) {}},
        {"recording-uploading",
         [](TrayFixture &f) {
             f.recorder.setRecording(true);
             f.recorder.setRecordingTime(187);
             f.uploads.video = VideoUploadStatus{"team-demo.mp4", 0.415};
         }},
        {"paused-permissions-missing",
         [](TrayFixture &f) {
             f.recorder.setRecording(true);
             f.recorder.setPaused(true);
             f.permissions.granted = false;
             f.item.updateAvailability = [] { return TrayStatusItem::UpdateAvailability{false, "No feed."}; };
         }},
    };
    for (const Shot &shot : shots) {
        TrayFixture f;
        shot.set(f);
        f.item.rebuildStatusMenu();
        f.item.menu()->adjustSize();
        const QImage menu = f.item.menu()->grab().toImage();
        // Only a rough check that the menu was laid out with its entries; the looks themselves are
        // for a person to judge from the saved file.
        QVERIFY(menu.width() > 200 && menu.height() > 300);
        saveScreen(menu, QStringLiteral("status-menu-%1.png").arg(shot.name));
    }

    // The tray icon in each look, at the sizes trays ask for.
    const QList<int> sides = {16, 22, 32, 64};
    // Each cell is 72 pixels: the largest icon, 64, and a margin of 4 on each side. The 6 is the
    // number of looks below; a seventh row would fall outside the image.
    QImage strip(sides.size() * 72, 6 * 72, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&strip);
    // All looks share this one state and build on each other: the paused row needs the recording
    // set by the row before it, and the first upload row starts afresh. They must run in this
    // order.
    StatusMenuState state = idleState();
    const QList<std::function<void()>> looks = {
        [&] {},
        [&] {
            state.isRecording = true;
            state.recordingTime = 187;
        },
        [&] { state.isPaused = true; },
        [&] {
            state = idleState();
            state.videoUpload = VideoUploadStatus{"a.mp4", 0.0};
        },
        [&] { state.videoUpload->progress = 0.25; },
        [&] { state.videoUpload->progress = 1.0; },
    };
    for (int row = 0; row < looks.size(); ++row) {
        looks[row]();
        for (int column = 0; column < sides.size(); ++column) {
            const QImage icon = StatusIcons::trayImage(StatusMenuModel::button(state), sides[column]);
            QCOMPARE(icon.size(), QSize(sides[column], sides[column]));
            painter.drawImage(column * 72 + 4, row * 72 + 4, icon);
        }
    }
    // The painter is ended before the image is saved, so all drawing is finished by then.
    painter.end();
    saveScreen(strip, QStringLiteral("status-tray-icons.png"));

    // Every symbol large, to judge the drawings.
    const QStringList symbols = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    // A cell of 64 holds a 48 pixel symbol with a margin of 8 on each side. If no icons were
    // found, the image would have no width and saving it would fail.
    QImage sheet(symbols.size() * 64, 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter sheetPainter(&sheet);
    for (int i = 0; i < symbols.size(); ++i) {
        // Cutting off four characters removes ".svg" and leaves the symbol's name.
        sheetPainter.drawImage(i * 64 + 8, 8, StatusIcons::symbolImage(symbols[i].chopped(4), 48, Qt::black));
    }
    sheetPainter.end();
    saveScreen(sheet, QStringLiteral("status-symbols.png"));
}

// Every shortcut text, the global ones and Ctrl+, and Ctrl+Q, ends at the
// same x in the drawn menu (one right-aligned column), and names with "&"
// show it as written.
void TestStatusMenu::shortcutsStandInOneRightAlignedColumn() {
    TrayFixture f;
    f.item.rebuildStatusMenu();
    QMenu *menu = f.item.menu();
    // Gives the menu its size without opening it, so that the picture and the action rectangles
    // below come from the same layout.
    menu->adjustSize();
    const QImage picture = menu->grab().toImage();
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/tray-menu.png"));
    // Takes the background three pixels in from the right edge, halfway down the first row, which
    // relies on that spot being empty margin.
    const QColor background =
        picture.pixelColor(picture.width() - 3, menu->actionGeometry(menu->actions().at(0)).center().y());
    // The rightmost drawn pixel of a row, right of the middle.
    const auto rightEdge = [&](QAction *action) {
        // Row rectangles are in the menu's coordinates and are used directly as pixel positions,
        // which holds for a device pixel ratio of 1.
        const QRect row = menu->actionGeometry(action).intersected(picture.rect());
        // Stays at -1 when the right half of the row has no drawn pixel, which the last check uses
        // for a row without a shortcut.
        int edge = -1;
        // The outermost pixels of the row are skipped so that a frame does not count as text, and
        // a lightness difference of more than 60 is needed so that faint antialiasing does not
        // count either.
        for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
            for (int x = row.center().x(); x < row.right() - 1; ++x)
                if (qAbs(picture.pixelColor(x, y).lightness() - background.lightness()) > 60) edge = std::max(edge, x);
        return edge;
    };
    QList<int> edges;
    for (StatusMenuCommand command :
         {StatusMenuCommand::newSnip, StatusMenuCommand::selectArea, StatusMenuCommand::recordScreen,
          StatusMenuCommand::openSettings, StatusMenuCommand::quit})
        edges << rightEdge(f.action(command));
    for (int edge : edges) {
        QVERIFY2(edge > menu->width() / 2, qPrintable(QString::number(edge)));
        // Letters leave slightly different space at their right side, so two pixels of play
        // against the first row are allowed.
        QVERIFY2(qAbs(edge - edges.first()) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(edge).arg(edges.first())));
    }
    // Rows without a shortcut draw nothing at the right.
    QCOMPARE(rightEdge(f.action(StatusMenuCommand::captureVault)), -1);
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
