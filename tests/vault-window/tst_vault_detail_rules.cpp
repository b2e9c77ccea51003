// What the detail pane shows for every state of an image and a video, and
// the preview's geometry and decode sizes, as tables.
#include "vault-window/VaultDetailDescription.h"
#include "vault-window/VaultPreviewLayout.h"
#include "platform/web/HostedPageLoader.h"

#include <QTest>

using namespace VaultDetail;

// A test table keeps its cells by meta type, so a struct used with addColumn and QFETCH has to be
// registered. These macros specialise a Qt template and so stand at global scope, ahead of the
// unnamed namespace.
Q_DECLARE_METATYPE(VaultDetail::Input)
Q_DECLARE_METATYPE(CaptureHistoryRecord)

namespace {

// Each record built below carries kImageID. Comparing uploadingID with it separates "this image is
// uploading" from "another one is", for which kOtherID stands in.
const QUuid kImageID = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid kOtherID = QUuid::fromString(QStringLiteral("{99999999-2222-3333-4444-555555555555}"));

// The base for the other record helpers. It leaves the remote URL, OCR text and video facts
// untouched, so a row that needs one of them sets it itself.
CaptureHistoryRecord image(CaptureHistoryKind kind = CaptureHistoryKind::screenshot) {
    CaptureHistoryRecord r;
    r.id = kImageID;
    r.kind = kind;
    r.title = QStringLiteral("Shot");
    r.filePath = QStringLiteral("/tmp/shot.png");
    r.width = 1440;
    r.height = 900;
    return r;
}

// Builds on image(), so the id, title and the 1440 × 900 size stay set; the expected video chips
// show the resolution text in place of that size.
CaptureHistoryRecord video() {
    CaptureHistoryRecord r = image(CaptureHistoryKind::video);
    r.filePath = QStringLiteral("/tmp/take.mp4");
    r.resolution = QStringLiteral("1080p");
    r.fps = 60;
    r.duration = 125;
    return r;
}

CaptureHistoryRecord scrollSnip(const QSize &size) {
    CaptureHistoryRecord r = image(CaptureHistoryKind::scrollSnip);
    r.width = size.width();
    r.height = size.height();
    return r;
}

// The neutral starting point of a row: a file that exists, with no upload, failure or processing
// state set. Existence, size and date are given as values, since no helper here creates the files
// under /tmp.
Input inputFor(const CaptureHistoryRecord &record) {
    Input in;
    in.record = record;
    in.fileSize = QStringLiteral("2.1 MB");
    in.fileExists = true;
    in.dateText = QStringLiteral("3:07 PM");
    return in;
}

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a tint is added. Secondary yields an empty name, and chipsText leaves it out before asking.
QString tintName(Tint tint) {
    switch (tint) {
        case Tint::red:
            return QStringLiteral("red");
        case Tint::green:
            return QStringLiteral("green");
        case Tint::accent:
            return QStringLiteral("accent");
        case Tint::secondary:
            break;
    }
    return QString();
}

// "symbol text" per chip, with the tint and help when they matter.
QString chipsText(const Description &d) {
    QStringList out;
    for (const Chip &c : d.chips) {
        // The separators are part of the expected strings. A green chip reads "checkmark.icloud
        // Uploaded (green)", while a secondary one has no suffix, so a wrongly coloured neutral
        // chip also fails the comparison.
        QString s = c.symbol + ' ' + c.text;
        if (c.tint != Tint::secondary) s += " (" + tintName(c.tint) + ')';
        if (!c.help.isEmpty()) s += " ?" + c.help;
        out << s;
    }
    return out.join(QStringLiteral(" | "));
}

// Titles with their symbol and flags: * prominent, ! destructive,
// ~ loading, - disabled, ? help; "…" for the flexible space.
QString buttonsText(const Description &d) {
    QStringList out;
    for (const Button &b : d.buttons) {
        if (b.spaceBefore) out << QStringLiteral("…");
        QString s = b.title + " [" + b.symbol + ']';
        // The order of these flags is fixed by the tables: a greyed prominent button must read
        // "*-", and describesEveryState searches for exactly "Trim [scissors]*-".
        if (b.prominent) s += '*';
        if (b.destructive) s += '!';
        if (b.loading) s += '~';
        if (!b.enabled) s += '-';
        // Help on the delete button is left out of the text, so a change to that wording does not
        // break a row, and no row checks it either.
        if (!b.help.isEmpty() && b.action != Action::deleteRecord) s += " ?" + b.help;
        out << s;
    }
    return out.join(QStringLiteral(" | "));
}

const QString kImageChips = QStringLiteral("aspectratio 1440 × 900 | internaldrive 2.1 MB | calendar 3:07 PM");
// The clock text comes from the 125 seconds in video(): 2 × 60 + 5 gives "2m 5s". Size and date
// are the values set in inputFor().
const QString kVideoChips = QStringLiteral(
    "rectangle.on.rectangle 1080p | speedometer 60 fps | clock 2m 5s | internaldrive 2.1 MB | "
    "calendar 3:07 PM");
// This has no separator at either end, unlike the pieces that are joined to it, so a row must
// supply " | " on both sides.
const QString kCopies = QStringLiteral("Copy [doc.on.doc] | Copy Text [text.viewfinder] | Show in Folder [folder]");
// The flexible space is its own entry in buttonsText, which is why a separator stands between "…"
// and the title.
const QString kDelete = QStringLiteral("… | Delete [trash]!");

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
// Renaming one of a pair without the other leaves the test without its table.
class TestVaultDetailRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The web engine ends the process when its sandbox can't start, so the
    // hosted page falls back to its link card in exactly these cases.
    void webSandboxRefusal_data() {
        // Cells must match the column type exactly, hence the u suffix on the uids: a plain 1000
        // is an int and is rejected at run time. String literals are accepted for QString columns.
        QTest::addColumn<unsigned>("uid");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("namespaces");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("user") << 1000u << QStringList() << true << QString();
        QTest::newRow("root") << 0u << QStringList() << true << "webEngine:sandboxRefusedAsRoot";
        // The machine allows namespaces in this row, so the uid alone would cause the refusal; the
        // variable lifts it.
        QTest::newRow("root, sandbox turned off")
            << 0u << QStringList{"QTWEBENGINE_DISABLE_SANDBOX=1"} << true << QString();
        // The flag comes second in the list, so the check has to look past the first entry.
        QTest::newRow("root, turned off by flag")
            << 0u << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox"} << true << QString();
        // "--no-sandboxing" begins with "--no-sandbox", so a plain substring search would wrongly
        // take the sandbox as turned off. The flag must match as a whole.
        QTest::newRow("root, a look-alike flag") << 0u << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandboxing"}
                                                 << true << "webEngine:sandboxRefusedAsRoot";
        // The value counts, not the mere presence of the variable: 0 leaves the sandbox on, and
        // root is still refused.
        QTest::newRow("root, variable set to 0")
            << 0u << QStringList{"QTWEBENGINE_DISABLE_SANDBOX=0"} << true << "webEngine:sandboxRefusedAsRoot";
        QTest::newRow("user without namespaces") << 1000u << QStringList() << false << "webEngine:noUserNamespaces";
        // Turning the sandbox off lifts the namespace condition as well as the one on root.
        QTest::newRow("user without namespaces, sandbox off")
            << 1000u << QStringList{"QTWEBENGINE_DISABLE_SANDBOX=1"} << false << QString();
    }
    void webSandboxRefusal() {
        QFETCH(unsigned, uid);
        QFETCH(QStringList, environment);
        QFETCH(bool, namespaces);
        QFETCH(QString, refusal);
        QProcessEnvironment env;
        // Splits at the first '=' and keeps the rest whole, so a value may contain '=' itself. The
        // environment starts empty, which keeps the variables of the machine running the test out
        // of the result.
        for (const QString &entry : environment) env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        // No refusal becomes an empty string to fit the table. A refusal that carried an empty key
        // would therefore look the same as none.
        QCOMPARE(HostedPageLoader::sandboxRefusal(uid, env, namespaces).value_or(QString()), refusal);
    }

    void describesEveryState_data() {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("chips");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<bool>("linkRow");

        // The leading button carries its own trailing separator, so a row without it can drop the
        // piece and still start cleanly with kCopies.
        const QString annotate = QStringLiteral("Annotate [pencil.tip.crop.circle]* | ");
        const QString trim = QStringLiteral("Trim [scissors]* | ");
        // A file being sent is not trimmed under the upload.
        const QString trimOff =
            QStringLiteral("Trim [scissors]*- ?") + QString::fromUtf8(kTrimWhileUploadingHelp) + QStringLiteral(" | ");
        const QString earlier = QString::fromUtf8(kEarlierVersionHelp);
        // Holds separators on both sides, so it fits between kCopies and kDelete directly. The row
        // for a missing video cuts the last three characters off and relies on this shape.
        const QString upload = QStringLiteral(" | Upload [icloud.and.arrow.up] | ");

        // The same variable is changed from row to row, and each row stores a copy of its state at
        // that point. Moving a row or an assignment therefore changes the rows after it, up to the
        // next inputFor(), which starts afresh.
        Input in = inputFor(image());
        QTest::newRow("screenshot, no link") << in << kImageChips << annotate + kCopies + upload + kDelete << false;
        // With the record's own id the upload button is loading and disabled, "~-". With a
        // different id, in the next row, it is disabled without the loading mark.
        in.uploadingID = kImageID;
        QTest::newRow("screenshot uploading")
            << in << kImageChips << annotate + kCopies + " | Upload [icloud.and.arrow.up]~- | " + kDelete << false;
        in.uploadingID = kOtherID;
        QTest::newRow("another image uploading")
            << in << kImageChips << annotate + kCopies + " | Upload [icloud.and.arrow.up]- | " + kDelete << false;
        in = inputFor(image(CaptureHistoryKind::scrollSnip));
        // A link replaces the upload button by the green chip and the link row.
        in.record.remoteURL = QStringLiteral("https://quibra.test/s/abc");
        in.record.ocrText = QString();
        // An unknown size drops its chip altogether; no placeholder is expected.
        in.fileSize.reset();
        QTest::newRow("scroll snip uploaded, no text, size unknown")
            << in << QStringLiteral("aspectratio 1440 × 900 | calendar 3:07 PM | checkmark.icloud Uploaded (green)")
            << annotate + "Copy [doc.on.doc] | Show in Folder [folder] | " + kDelete << true;

        const QString videoCopies = kCopies;
        in = inputFor(video());
        QTest::newRow("video never uploaded") << in << kVideoChips << trim + videoCopies + upload + kDelete << false;
        // With the file and the video facts both gone, Trim is expected to be absent, not greyed,
        // and the chips for the missing facts disappear. The size stays because fileSize is still
        // set.
        in.fileExists = false;
        in.record.resolution.reset();
        in.record.fps.reset();
        in.record.duration.reset();
        QTest::newRow("video without facts or file") << in << QStringLiteral("internaldrive 2.1 MB | calendar 3:07 PM")
                                                     << videoCopies + upload + kDelete << false;
        in = inputFor(video());
        // Greys Trim with a different help text than an upload does, so the shared trimOff piece
        // does not fit here. Upload stays enabled.
        in.trimBlocked = true;
        QTest::newRow("video while a take waits to be trimmed")
            << in << kVideoChips
            << QStringLiteral("Trim [scissors]*- ?") + QString::fromUtf8(kTrimBlockedHelp) + " | " + videoCopies +
                   upload + kDelete
            << false;
        in = inputFor(video());
        // 0.004 is 0.4 percent and rounds to 0, in the chip and on the Pause button alike. The
        // telemetry text gets a chip of its own.
        in.activeUpload = ActiveUpload{0.004, QStringLiteral("4 MB/s · 50 MB left")};
        QTest::newRow("video uploading 0.4%")
            << in << kVideoChips + " | arrow.up.circle Uploading 0% (accent) | gauge.with.needle 4 MB/s · 50 MB left"
            << trimOff + videoCopies + " | Pause 0% [pause.fill] ?Stop here — resume later without losing progress | " +
                   kDelete
            << false;
        // 0.996 rounds to 100 although the upload is still running, so Pause must stay. Without
        // telemetry text there is no gauge chip.
        in.activeUpload = ActiveUpload{0.996, QString()};
        QTest::newRow("video uploading 99.6%, no telemetry")
            << in << kVideoChips + " | arrow.up.circle Uploading 100% (accent)"
            << trimOff + videoCopies +
                   " | Pause 100% [pause.fill] ?Stop here — resume later without losing progress | " + kDelete
            << false;
        in = inputFor(video());
        // A pause and an interruption are no failures: neutral, with how far
        // they got; only a failure is red, with its reason.
        in.failedUpload = FailedUpload{QStringLiteral("Paused — resume any time."), 0.42, FailedUpload::Stop::paused};
        QTest::newRow("video paused at 42%")
            << in << kVideoChips + " | pause.circle.fill Paused 42% ?Paused — resume any time."
            << trim + videoCopies + " | Resume Upload 42% [arrow.clockwise] ?Paused — resume any time. | " + kDelete
            << false;
        // Without a known fraction the percentage is left out of chip and button; it must not turn
        // into 0%.
        in.failedUpload =
            FailedUpload{QStringLiteral("Paused — resume any time."), std::nullopt, FailedUpload::Stop::paused};
        QTest::newRow("video paused, starts over")
            << in << kVideoChips + " | pause.circle.fill Paused ?Paused — resume any time."
            << trim + videoCopies + " | Resume Upload [arrow.clockwise] ?Paused — resume any time. | " + kDelete
            << false;
        // 0.333 gives 33.3 and rounds to 33. The reason appears twice, as help on the chip and on
        // the button.
        in.failedUpload =
            FailedUpload{QStringLiteral("Interrupted — resume any time."), 0.333, FailedUpload::Stop::interrupted};
        QTest::newRow("video cut off at 33%")
            << in << kVideoChips + " | arrow.clockwise Interrupted — Resume Upload 33% ?Interrupted — resume any time."
            << trim + videoCopies + " | Resume Upload 33% [arrow.clockwise] ?Interrupted — resume any time. | " +
                   kDelete
            << false;
        // The kind of stop is left at its default, which must count as a real failure: red chip
        // without a percentage, while the button still says it resumes at 50%.
        in.failedUpload = FailedUpload{QStringLiteral("The host refused the file."), 0.5};
        QTest::newRow("video upload failed")
            << in << kVideoChips + " | exclamationmark.icloud Upload failed (red) ?The host refused the file."
            << trim + videoCopies + " | Resume Upload 50% [arrow.clockwise] ?The host refused the file. | " + kDelete
            << false;
        in = inputFor(video());
        in.record.remoteURL = QStringLiteral("https://quibra.test/v/abc");
        // The link still works but shows old content, so the link row stays while the red chip
        // takes the place of "Uploaded" and the upload button becomes "Upload Again".
        in.hostsEarlierVersion = true;
        QTest::newRow("video trimmed after its upload")
            << in << kVideoChips + " | arrow.triangle.2.circlepath Link shows an earlier version (red) ?" + earlier
            << trim + videoCopies + " | Upload Again [icloud.and.arrow.up] ?" + earlier + " | " + kDelete << true;
        // hostsEarlierVersion is still set from the row before. Both chips must show, and Pause
        // takes the place of "Upload Again".
        in.activeUpload = ActiveUpload{0.5, QString()};
        QTest::newRow("video trimmed after its upload, uploading again")
            << in
            << kVideoChips + " | arrow.triangle.2.circlepath Link shows an earlier version (red) ?" + earlier +
                   " | arrow.up.circle Uploading 50% (accent)"
            << trimOff + videoCopies +
                   " | Pause 50% [pause.fill] ?Stop here — resume later without losing progress | " + kDelete
            << true;
        in = inputFor(video());
        in.record.remoteURL = QStringLiteral("https://quibra.test/v/abc/");
        QTest::newRow("video uploaded, state unknown") << in << kVideoChips + " | checkmark.icloud Uploaded (green)"
                                                       << trim + videoCopies + " | " + kDelete << true;
        // The three flags are tried one at a time in the rows below. The first gives the same
        // result as no processing state at all, and its text "Ready to watch" is not shown.
        in.processing = Processing{true, false, false, QStringLiteral("Ready to watch")};
        QTest::newRow("video ready") << in << kVideoChips + " | checkmark.icloud Uploaded (green)"
                                     << trim + videoCopies + " | " + kDelete << true;
        // With no flag set the host is still working, and the given text goes into the accent chip
        // unchanged.
        in.processing = Processing{false, false, false, QStringLiteral("Processing 40%")};
        QTest::newRow("video processing") << in << kVideoChips + " | gearshape.2 Processing 40% (accent)"
                                          << trim + videoCopies + " | " + kDelete << true;
        // A failed processing keeps the link row and offers no new upload, in contrast to the
        // missing video two rows on.
        in.processing = Processing{false, true, false, QStringLiteral("Processing failed")};
        QTest::newRow("video processing failed")
            << in << kVideoChips + " | exclamationmark.triangle Processing failed (red)"
            << trim + videoCopies + " | " + kDelete << true;
        in.processing = Processing{false, false, true, QStringLiteral("Link no longer works")};
        // chopped() works on a copy, so upload itself is unchanged. The piece becomes " | Upload
        // Again [icloud.and.arrow.up]", without help, and the dead link loses its row.
        QTest::newRow("video missing on the host")
            << in << kVideoChips + " | exclamationmark.triangle Link no longer works (red)"
            << trim + videoCopies + upload.chopped(3).replace("Upload [", "Upload Again [") + " | " + kDelete << false;
        // The missing state carries over, so the link row stays away during the new upload too.
        in.activeUpload = ActiveUpload{0.5, QString()};
        QTest::newRow("video missing on the host, uploading again")
            << in
            << kVideoChips +
                   " | exclamationmark.triangle Link no longer works (red) | arrow.up.circle Uploading 50% (accent)"
            << trimOff + videoCopies +
                   " | Pause 50% [pause.fill] ?Stop here — resume later without losing progress | " + kDelete
            << false;
    }

    void describesEveryState() {
        QFETCH(Input, input);
        QFETCH(QString, chips);
        QFETCH(QString, buttons);
        QFETCH(bool, linkRow);
        const Description d = describeDetail(input);
        // A failing QCOMPARE leaves the function at once, so a row with wrong chips says nothing
        // yet about its buttons.
        QCOMPARE(chipsText(d), chips);
        QCOMPARE(buttonsText(d), buttons);
        QCOMPARE(d.link.has_value(), linkRow);
        // The zoom bar belongs to screenshots and Scroll Snips alike; a video has none.
        QCOMPARE(d.zoomBar, input.record.isImage());
        // A greyed Trim says why in the pane as well as in its tooltip.
        const bool trimGreyed = buttons.contains(QStringLiteral("Trim [scissors]*-"));
        // Checks both directions: a greyed Trim needs a note, and any other state must have none.
        // The greyed state is read from the expected text, not from the result under test.
        QCOMPARE(d.note.isEmpty(), !trimGreyed);
        // The wording is fixed for an active upload. When a waiting take blocks Trim, the check
        // above merely asks for some note.
        if (input.activeUpload && trimGreyed)
            QCOMPARE(d.note, QStringLiteral("Trim is available when the upload ends or is paused."));
    }

    // Only web links open; other text shows without a link, and text that
    // is no URL at all gives no row (the chip still says Uploaded).
    void linkRowOpensOnlyWebLinks_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("row");
        QTest::addColumn<bool>("clickable");
        QTest::newRow("https") << "https://quibra.test/s/x" << true << true;
        // The scheme is compared without regard to case, yet the row must show the text as it was
        // given, with "HTTP" in capitals.
        QTest::newRow("http, upper case") << "HTTP://quibra.test/s/x" << true << true;
        QTest::newRow("file") << "file:///etc/passwd" << true << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false;
        QTest::newRow("custom scheme") << "quibra://auth?token=1" << true << false;
        // This parses, but has an empty host, so the scheme alone is not enough to make it
        // clickable.
        QTest::newRow("https without host") << "https:///nothing" << true << false;
        QTest::newRow("not a URL") << "http://exa mple.test/%zz" << false << false;
        QTest::newRow("blank") << "   " << false << false;
    }
    void linkRowOpensOnlyWebLinks() {
        QFETCH(QString, remote);
        QFETCH(bool, row);
        QFETCH(bool, clickable);
        Input in = inputFor(image());
        in.record.remoteURL = remote;
        const Description d = describeDetail(in);
        QCOMPARE(d.link.has_value(), row);
        // Reading an empty optional is undefined behaviour, so the text and the URL are checked
        // just for rows that expect a link.
        if (row) {
            QCOMPARE(d.link->text, remote);
            QCOMPARE(d.link->url.has_value(), clickable);
        }
        // Holds for the rows without a link row as well: the chip follows from the remote text
        // being set, not from whether it can be opened. It comes last, after the date.
        QVERIFY(chipsText(d).endsWith(QStringLiteral("Uploaded (green)")));
    }

    void watchesOnlyVideosWithAnID_data() {
        QTest::addColumn<CaptureHistoryRecord>("record");
        QTest::addColumn<QString>("watch");
        CaptureHistoryRecord v = video();
        QTest::newRow("video without link") << v << QString();
        v.remoteURL = QStringLiteral("https://quibra.test/v/a1b2//");
        // The ID is the last path component that is not empty, so "a1b2//" still gives "a1b2".
        QTest::newRow("trailing slashes") << v << "a1b2";
        v.remoteURL = QStringLiteral("///");
        // The remote text is set but consists of slashes alone, so there is nothing to watch and
        // no ID may come back.
        QTest::newRow("no component") << v << QString();
        CaptureHistoryRecord i = image();
        i.remoteURL = QStringLiteral("https://quibra.test/s/a1b2");
        // The link has a usable last component, but the record is no video, so it must be ignored.
        QTest::newRow("image") << i << QString();
    }
    void watchesOnlyVideosWithAnID() {
        QFETCH(CaptureHistoryRecord, record);
        QFETCH(QString, watch);
        const Description d = describeDetail(inputFor(record));
        QCOMPARE(d.watchVideoID.value_or(QString()), watch);
    }

    void uploadPercentRounds() {
        QCOMPARE(uploadPercent(0.004), 0);
        // Half a percent rounds up: 0.005 × 100 is 0.5 and gives 1.
        QCOMPARE(uploadPercent(0.005), 1);
        QCOMPARE(uploadPercent(0.996), 100);
        // Fractions outside 0 to 1 are limited to the ends of the range, so 1.7 reads 100 and -0.2
        // reads 0.
        QCOMPARE(uploadPercent(1.7), 100);
        QCOMPARE(uploadPercent(-0.2), 0);
        // NaN fails each comparison, so a plain clamp would let it through, and converting it to
        // an int is undefined. It needs handling of its own.
        QCOMPARE(uploadPercent(std::numeric_limits<double>::quiet_NaN()), 0);
    }

    void previewGeometry() {
        using namespace VaultPreviewLayout;
        // A screenshot fills the preview less 14 on each side, times the zoom.
        QCOMPARE(screenshotFrame(QSizeF(828, 528), 1.0), QSizeF(800, 500));
        QCOMPARE(screenshotFrame(QSizeF(828, 528), 0.5), QSizeF(400, 250));
        // The margins exceed the preview here, 10 - 28 = -18, and the frame must still come out
        // positive.
        QCOMPARE(screenshotFrame(QSizeF(10, 10), 2.0), QSizeF(2, 2));
        // A Scroll Snip's column: 460 wide at zoom 1 in a wide preview, 920
        // at zoom 2; a narrow preview gives its width less the margin.
        QCOMPARE(scrollSnipColumn(QSizeF(1000, 600), 1.0, QSizeF(1500, 30000)), QSizeF(460, 9200));
        QCOMPARE(scrollSnipColumn(QSizeF(1000, 600), 2.0, QSizeF(1500, 30000)), QSizeF(920, 18400));
        // 400 less 14 on each side is 372, which is below the usual 460.
        QCOMPARE(scrollSnipColumn(QSizeF(400, 600), 1.0, QSizeF(1500, 30000)).width(), 372.0);
    }

    // A tall Scroll Snip is decoded as wide as it is shown (in steps, capped
    // by its own width and a pixel budget), not 2600 on its long side.
    void scrollSnipDecodeSize_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("width");
        // The column is 460 wide and the next step up is 512. At a pixel ratio or zoom of 2 it
        // needs 920, which goes up to 1024.
        QTest::newRow("1500x30000 at 460") << QSize(1500, 30000) << 1.0 << 1.0 << 512;
        QTest::newRow("hidpi") << QSize(1500, 12000) << 1.0 << 2.0 << 1024;
        QTest::newRow("zoom 2") << QSize(1500, 12000) << 2.0 << 1.0 << 1024;
        // 1024 wide would mean 20480 high, about 21 million pixels. The budget cuts that to 915 ×
        // 18300, about 16.7 million, and zoom 4 ends at the same size.
        QTest::newRow("zoom 2 hits the budget") << QSize(1500, 30000) << 2.0 << 1.0 << 915;
        QTest::newRow("zoom 4 hits the budget") << QSize(1500, 30000) << 4.0 << 1.0 << 915;
        // The image has fewer pixels across than the column, so its own 300 is the limit and it is
        // not enlarged.
        QTest::newRow("narrow image") << QSize(300, 8000) << 1.0 << 1.0 << 300;
        QTest::newRow("1440x30000 zoom 4") << QSize(1440, 30000) << 4.0 << 1.0 << 897;
    }
    void scrollSnipDecodeSize() {
        // This local hides the helper function image() for the rest of the slot, so the record has
        // to come from scrollSnip().
        QFETCH(QSize, image);
        QFETCH(double, zoom);
        QFETCH(double, dpr);
        QFETCH(int, width);
        using namespace VaultPreviewLayout;
        CaptureHistoryRecord r = scrollSnip(image);
        // decodeSize returns the longest side, not the width. For 512 across a 1500 × 30000 image
        // that is about 10240, since the height is 20 times the width.
        const int size = decodeSize(r, QSizeF(1000, 600), zoom, dpr);
        // The cache's longest side gives exactly that width when decoded.
        const double scale = double(size) / std::max(image.width(), image.height());
        QCOMPARE(int(std::lround(image.width() * scale)), width);
        // The width is widened to 64 bits before multiplying. The allowance of one image height
        // covers rounding: one extra pixel of width adds one column, which is no taller than the
        // image.
        QVERIFY(qint64(width) * std::lround(image.height() * scale) <= kMaxDecodePixels + image.height());
    }

    void decodeSizesPerKind() {
        using namespace VaultPreviewLayout;
        // A screenshot is decoded for the longer side of the preview times the pixel ratio, 800 ×
        // 2. The zoom of 3 must not enter into it.
        QCOMPARE(decodeSize(image(), QSizeF(800, 600), 3.0, 2.0), 1600);
        CaptureHistoryRecord unknown = image(CaptureHistoryKind::scrollSnip);
        unknown.width = 0;
        // Without a width there is no ratio to work from, so the size falls back to a fixed
        // longest side of 2600.
        QCOMPARE(decodeSize(unknown, QSizeF(800, 600), 1.0, 1.0), 2600);
        // The same width bucket gives the same key: a small resize or zoom
        // reuses the decode.
        const CaptureHistoryRecord tall = scrollSnip(QSize(1440, 30000));
        // At zoom 1.1 the column is 506 wide, still within the 512 step that 460 falls into.
        QCOMPARE(decodeSize(tall, QSizeF(1000, 600), 1.0, 1.0), decodeSize(tall, QSizeF(1000, 600), 1.1, 1.0));
        // The counterpart to the line above, which a constant result would also pass: zoom 2 needs
        // 920 and must leave the 512 step.
        QVERIFY(decodeSize(tall, QSizeF(1000, 600), 1.0, 1.0) != decodeSize(tall, QSizeF(1000, 600), 2.0, 1.0));
    }
};

#include "testing/TestMain.h"
// The Q_OBJECT class is defined in a .cpp, so the generated moc file has to be included after it.
// Without that include the meta-object code is missing when linking.
QUIBRA_TEST_MAIN(TestVaultDetailRules)
#include "tst_vault_detail_rules.moc"
