// The detail pane's preview and overlays: only the shown record's decode is
// shown (stale ones included), a Scroll Snip follows its width, a video's
// source is chosen, a hosted page falls back when the web engine fails, and
// the image overlay reads its file off the main thread.
#include "VaultDetailFakes.h"
#include "VaultPreviewFakes.h"
#include "platform/HostedPage.h"
#include "testing/LogCapture.h"
#include "vault-window/ExpandedImageOverlay.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultVideoPlayer.h"
#include "vault-window/WebView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Drives the preview widget and the image overlay directly, without a vault window around them.
// The preview tests hand in an image source whose requests collect in a list until the test calls
// their completions, so the test decides when a decode ends and in which order. The web engine is
// likewise replaced by one that fails on demand, while the overlay test reads real files and waits
// for a signal. The class has no fields: each slot builds the widgets and records it needs and
// depends on no other slot.
class TestVaultPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewShowsOnlyTheShownRecordsDecode();
    void scrollSnipPreviewFollowsItsWidth();
    void previewChoosesTheVideoSource();
    void hostedPageFallsBackWhenTheEngineFails();
    void imageOverlayReadsOffTheMainThread();
};

void TestVaultPreview::previewShowsOnlyTheShownRecordsDecode() {
    ManualImages m;
    PreviewArea preview(m.images());
    preview.resize(800, 500);
    const CaptureHistoryRecord a = fakeRecord("a");
    const CaptureHistoryRecord b = fakeRecord("b");
    preview.setRecord(a);
    QCOMPARE(preview.mode(), PreviewArea::Mode::loading);
    preview.setRecord(b);
    // Both decodes are now open: selecting B did not take A's request back, so its completion can
    // still arrive late.
    QCOMPARE(m.requests.size(), size_t(2));
    QCOMPARE(m.requests[1].size, 1600);
    // A's decode ends after B was selected: it is dropped.
    m.requests[0].completion(filledImage({160, 100}, Qt::red));
    QCOMPARE(preview.mode(), PreviewArea::Mode::loading);
    QVERIFY(!preview.hasImage());
    m.requests[1].completion(filledImage({160, 100}, Qt::blue));
    QCOMPARE(preview.mode(), PreviewArea::Mode::still);
    // The pixel is checked as well as the mode, since a wrongly accepted red picture would also
    // give the still mode.
    QCOMPARE(preview.image().pixelColor(0, 0), QColor(Qt::blue));
    // At zoom 1 the picture fills the preview less 14 a side, no scrolling.
    QCOMPARE(preview.imageRect().size(), QSizeF(755.2, 472));
    // The height decides the fit: 500 - 28 = 472, and at 160:100 that makes 472 * 1.6 = 755.2
    // wide, within the 772 available.
    QCOMPARE(preview.stillScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    preview.setZoom(1.25);
    QCOMPARE(preview.stillScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // 755.2 x 472 times 1.25 is 944 x 590, larger than the 800 x 500 preview both ways.
    QVERIFY(preview.canvas()->width() > 800 && preview.canvas()->height() > 500);

    // A cached picture shows at once; a failed decode shows the placeholder.
    m.cache.insert(a.id.toString() + "1600", filledImage({16, 10}, Qt::green));
    // The cache key is the record's id followed by the size asked for, so the entry is found only
    // while the preview still wants 1600 here. The request count staying at 2 shows that a hit
    // starts no decode.
    preview.setRecord(a);
    QCOMPARE(preview.mode(), PreviewArea::Mode::still);
    QCOMPARE(m.requests.size(), size_t(2));
    preview.setRecord(b);
    m.requests.back().completion(std::nullopt);
    QCOMPARE(preview.mode(), PreviewArea::Mode::placeholder);
}

// The record is 1500 x 12000, a ratio of 1:8, and sizes asked for are those of the longer side,
// here the height. The checks follow two things apart: the column's width on screen, which zoom
// changes at once, and the decode behind it, which catches up when its completion is called.
void TestVaultPreview::scrollSnipPreviewFollowsItsWidth() {
    ManualImages m;
    PreviewArea preview(m.images());
    preview.resize(1000, 600);
    CaptureHistoryRecord tall = fakeRecord("tall", CaptureHistoryKind::scrollSnip);
    tall.width = 1500;
    tall.height = 12000;
    preview.setRecord(tall);
    QCOMPARE(m.requests.back().size, 4096);  // 512 wide
    m.requests.back().completion(filledImage({512, 4096}, Qt::gray));
    QCOMPARE(preview.imageRect().width(), 460.0);
    // 460 * 8 = 3680; the 512 wide decode covers the 460 wide column without enlarging it.
    QCOMPARE(preview.imageRect().height(), 3680.0);
    // Zoomed in, the column doubles at once and a wider decode is asked for;
    // the narrower one stays on screen meanwhile.
    preview.setZoom(2.0);
    QCOMPARE(preview.imageRect().width(), 920.0);
    // At 920 wide the 512 wide decode is too narrow. Twice the height, 8192, gives 1024 wide,
    // which covers it again.
    QCOMPARE(preview.wantedSize(), 8192);
    QCOMPARE(preview.shownSize(), 4096);
    m.requests.back().completion(filledImage({1024, 8192}, Qt::gray));
    QCOMPARE(preview.shownSize(), 8192);
}

void TestVaultPreview::previewChoosesTheVideoSource() {
    ManualImages m;
    PreviewArea preview(m.images());
    QSignalSpy browser(&preview, &PreviewArea::openInBrowser);
    QTemporaryDir dir;
    CaptureHistoryRecord take = fakeRecord("take", CaptureHistoryKind::video);
    take.filePath = dir.filePath("take.mp4");
    take.remoteURL = QStringLiteral("https://quibra.test/v/abc");
    // The content is no video, yet the mode expected is video: the source is chosen before
    // anything is decoded. With a local file present, the remote address set above is not used.
    VaultFixture::writeFile(take.filePath, "not really a video");
    preview.setRecord(take);
    QCOMPARE(preview.mode(), PreviewArea::Mode::video);
    QCOMPARE(preview.player()->source(), take.filePath);
    QFile::remove(take.filePath);
    // A new id makes this another record for the preview, not the same one shown again with its
    // file gone.
    take.id = QUuid::createUuid();
    preview.setRecord(take);
    QCOMPARE(preview.mode(), PreviewArea::Mode::hosted);
    // The removed file must not stay loaded in the player behind the hosted card.
    QVERIFY(preview.player()->source().isEmpty());
    auto *open = preview.findChild<VaultActionButton *>();
    QVERIFY(open && open->text() == QStringLiteral("Open in Browser"));
    open->click();
    QCOMPARE(browser.size(), 1);
    QCOMPARE(browser[0][0].toUrl(), QUrl("https://quibra.test/v/abc"));
    take.id = QUuid::createUuid();
    // With no local file left, a remote address that is not a web one gives neither a page nor a
    // card, just the placeholder.
    take.remoteURL = QStringLiteral("file:///etc/passwd");
    preview.setRecord(take);
    QCOMPARE(preview.mode(), PreviewArea::Mode::placeholder);
}

namespace {

// A web engine whose helper process dies on the first load (as one refused
// its sandbox does), at once or from the event loop; or one that can't make
// a page at all (no OpenGL).
class DyingEngineFactory : public HostedPageFactory {
public:
    enum class Failure { later, atOnce, noPage };
    Failure failure = Failure::later;
    int created = 0;
    QList<QUrl> loads;
    std::unique_ptr<HostedPage> create(QWidget *parent, HostedPage::Callbacks callbacks) override {
        // Counted before the refusal, so an attempt that yields no page counts too and the test
        // can expect one attempt for every kind of failure.
        ++created;
        if (failure == Failure::noPage) return nullptr;
        // The widget belongs to the parent given; the page keeps a plain pointer and does not
        // delete it.
        return std::make_unique<Page>(*this, new QWidget(parent), std::move(callbacks));
    }

private:
    class Page : public HostedPage {
    public:
        Page(DyingEngineFactory &owner, QWidget *widget, Callbacks callbacks)
            : m_owner(owner), m_widget(widget), m_callbacks(std::move(callbacks)) {}
        QWidget *widget() const override { return m_widget; }
        void load(const QUrl &url, int) override {
            m_owner.loads << url;
            // A copy, because the callback may make its receiver drop this page, and m_callbacks
            // with it, while the call is still running. Nothing after the call touches a member.
            auto die = m_callbacks.engineFailed;
            if (m_owner.failure == Failure::atOnce) {
                die(QStringLiteral("webEngine:renderProcess:2:1002"));
            } else {
                // Queued with the widget as context: the failure arrives after load() has
                // returned, and Qt discards it if the widget is destroyed first.
                QMetaObject::invokeMethod(
                    m_widget, [die] { die(QStringLiteral("webEngine:renderProcess:2:1002")); }, Qt::QueuedConnection);
            }
        }
        void clear() override {}
        QUrl url() const override { return {}; }
        QString title() const override { return {}; }

    private:
        DyingEngineFactory &m_owner;
        QWidget *m_widget;
        Callbacks m_callbacks;
    };
};

}  // namespace

void TestVaultPreview::hostedPageFallsBackWhenTheEngineFails() {
    using Failure = DyingEngineFactory::Failure;
    // Each round has its own preview and engine, so a failure remembered from one round doesn't
    // decide the next.
    for (const Failure failure : {Failure::later, Failure::atOnce, Failure::noPage}) {
        LogCapture log;
        ManualImages m;
        PreviewArea preview(m.images());
        DyingEngineFactory engine;
        engine.failure = failure;
        preview.setWebFactory(&engine);
        preview.setServiceBase([] { return QUrl(QStringLiteral("https://quibra.test")); });
        CaptureHistoryRecord take = fakeRecord("take", CaptureHistoryKind::video);
        take.filePath = QStringLiteral("/nonexistent/take.mp4");
        take.remoteURL = QStringLiteral("https://quibra.test/v/abc");
        preview.setRecord(take);
        // Waits because the queued failure needs the event loop to run; the other two kinds fail
        // inside setRecord().
        QTRY_COMPARE(preview.mode(), PreviewArea::Mode::hosted);
        QCOMPARE(engine.loads.size(), failure == Failure::noPage ? 0 : 1);
        // The preview itself is never shown here, so isVisible() would be false; isVisibleTo()
        // ignores that and asks about the button alone.
        QVERIFY(preview.findChild<VaultActionButton *>()->isVisibleTo(&preview));
        QVERIFY(log.text().contains(failure == Failure::noPage ? QStringLiteral("webEngine:noOpenGL")
                                                               : QStringLiteral("webEngine:renderProcess:2:1002")));
        // The next hosted page goes straight to the card.
        take.id = QUuid::createUuid();
        take.remoteURL = QStringLiteral("https://quibra.test/v/def");
        preview.setRecord(take);
        // Compared without waiting: after one failure the choice is made inside setRecord(), and
        // the counts below show the engine was not asked again.
        QCOMPARE(preview.mode(), PreviewArea::Mode::hosted);
        QCOMPARE(engine.loads.size(), failure == Failure::noPage ? 0 : 1);
        QCOMPARE(engine.created, 1);
    }
}

void TestVaultPreview::imageOverlayReadsOffTheMainThread() {
    QTemporaryDir dir;
    QWidget host;
    host.resize(900, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    CaptureHistoryRecord big = fakeRecord("big");
    big.filePath = dir.filePath("big.png");
    big.width = 3000;
    big.height = 2000;
    QVERIFY(filledImage({3000, 2000}, Qt::darkCyan).save(big.filePath));
    // Declared after its parent, so it is destroyed first and the host never tries to delete an
    // object on the stack.
    ExpandedImageOverlay overlay(big, &host);
    overlay.present();
    QCOMPARE(overlay.state(), ExpandedImageOverlay::State::loading);
    // Connecting after present() misses nothing, as the result comes through the event loop, which
    // first runs again in wait().
    QSignalSpy loaded(&overlay, &ExpandedImageOverlay::loaded);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(overlay.state(), ExpandedImageOverlay::State::shown);
    // 3000 x 2000 scaled by 0.8, still larger than the 900 x 600 host, so both scroll bars get a
    // range once the layout has settled.
    QCOMPARE(overlay.shownSize(), QSize(2400, 1600));  // at most 2400 wide
    QTRY_VERIFY(overlay.scrollArea()->horizontalScrollBar()->maximum() > 0);
    QTRY_VERIFY(overlay.scrollArea()->verticalScrollBar()->maximum() > 0);
    QSignalSpy closing(&overlay, &ExpandedOverlay::closeRequested);
    QTest::keyClick(&overlay, Qt::Key_Escape);
    // Escape only asks for closing; the overlay object stays, which is why its button can still be
    // read below.
    QCOMPARE(closing.size(), 1);
    QCOMPARE(overlay.closeButton()->toolTip(), QStringLiteral("Close (Esc)"));

    // A missing file ends the spinner with the placeholder.
    CaptureHistoryRecord gone = fakeRecord("gone");
    ExpandedImageOverlay missing(gone, &host);
    QSignalSpy ended(&missing, &ExpandedImageOverlay::loaded);
    // The same signal also reports a read that failed, so the state tells the outcomes apart.
    QVERIFY(ended.wait(10000));
    QCOMPARE(missing.state(), ExpandedImageOverlay::State::missing);
}

#include "testing/TestMain.h"
// A Q_OBJECT class defined in a .cpp needs its moc output included in that same file, after the
// class.
QUIBRA_TEST_MAIN(TestVaultPreview)
#include "tst_vault_preview.moc"
