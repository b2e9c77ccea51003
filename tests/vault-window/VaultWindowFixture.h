#pragma once

// The vault window's test fixture: a real store in a temporary folder, its
// index written before it opens, and the window over it with fakes for the
// folder view, the question before clearing and the file opener.
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/VaultTestSupport.h"
#include "platform/desktop/FileRevealer.h"
#include "platform/desktop/FileSharer.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultSidebar.h"

#include <QDir>
#include <QImage>
#include <QTest>

// Records what would be shown in the file manager; answers `answer`
// later when set (as the real one does), else never. With `real`, the real
// revealer runs (the session bus's file manager, else xdg-open).
class FakeRevealer : public FileRevealer {
public:
    QStringList revealed;
    std::optional<Outcome> answer;
    bool real = false;
    void reveal(const QString &filePath, Completion completion) override {
        revealed << filePath;
        if (real) return FileRevealer::reveal(filePath, std::move(completion));
        if (!answer || !completion) return;
        QMetaObject::invokeMethod(
            this, [completion, outcome = *answer] { completion(outcome); }, Qt::QueuedConnection);
    }
};

// A vault whose index is written before it opens, with records in a folder
// outside Media (so retention leaves them), and the window over it.
struct WindowFixture {
    VaultFixture vault;
    // The user's save folder: the vault may move its files to the Trash.
    QString files = vault.saveDir();
    std::vector<CaptureHistoryRecord> seed;
    std::unique_ptr<CaptureHistoryView> view;
    QStringList confirmations;
    QStringList confirmationMessages;
    bool confirmAnswer = true;
    QStringList opened;
    FakeRevealer revealer;
    FileSharer *sharer = nullptr;
    VaultRecorder *recorder = nullptr;
    VaultVideoUploads *uploads = nullptr;
    std::function<void(const QString &)> copyPlainText;
    QList<QUuid> annotated;
    QDateTime clock = QDateTime(QDate(2026, 6, 14), QTime(15, 0), QTimeZone("Europe/Berlin"));

    // `count` records, one a minute back from `clock`, newest first; each
    // with a real PNG when `withFiles`.
    void addRecords(int count, bool withFiles = true) {
        QDir().mkpath(files);
        for (int i = 0; i < count; ++i) {
            CaptureHistoryRecord r;
            r.id = QUuid::createUuid();
            r.kind = i % 10 == 3 ? CaptureHistoryKind::video
                                 : (i % 7 == 2 ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot);
            r.title = QStringLiteral("Capture %1").arg(i);
            r.filePath =
                files + QStringLiteral("/c%1.%2").arg(i).arg(r.kind == CaptureHistoryKind::video ? "mp4" : "png");
            r.createdAt = clock.addSecs(-3600 * 6 * i);
            r.width = 1440;
            r.height = 900;
            r.ocrText = QStringLiteral("words of capture %1").arg(i);
            if (r.kind == CaptureHistoryKind::video) {
                r.duration = 65;
                r.resolution = QStringLiteral("1080p");
                r.fps = 30;
            }
            if (i % 5 == 1) r.remoteURL = QStringLiteral("https://example.test/s/%1").arg(i);
            // Recordings have no file: their rows show the kind symbol.
            if (withFiles && r.kind != CaptureHistoryKind::video) {
                QImage img(240, 150, QImage::Format_RGB32);
                img.fill(QColor::fromHsv((i * 37) % 360, 120, 230));
                img.save(r.filePath, "png");
            }
            seed.push_back(r);
        }
    }

    // `count` records whose files lie outside the vault's folders and the
    // save folder (nothing there belongs to the vault), the vault open on them.
    CaptureHistoryManager &openElsewhere(int count) {
        files = vault.dir.path() + "/Elsewhere";
        addRecords(count);
        return open();
    }

    CaptureHistoryManager &open() {
        QDir().mkpath(vault.root());
        const auto bytes = CaptureHistoryIndex::encode(seed);
        VaultFixture::writeFile(vault.indexPath(), *bytes);
        vault.settings->setTextRecognition(false);
        return vault.open();
    }

    CaptureHistoryView &show(bool visible = true) {
        CaptureHistoryView::Services services(*vault.vault, vault.settings->store());
        services.notifier = &vault.notifier;
        services.clock = [this] { return clock; };
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.zone = QTimeZone("Europe/Berlin");
        services.serviceHost = [] { return QStringLiteral("example.test"); };
        services.confirm = [this](const QString &title, const QString &message, const QString &) {
            confirmations << title;
            confirmationMessages << message;
            return confirmAnswer;
        };
        services.openFile = [this](const QString &path) {
            opened << path;
            return true;
        };
        services.revealer = &revealer;
        services.sharer = sharer;
        services.recorder = recorder;
        services.uploads = uploads;
        services.copyPlainText = copyPlainText;
        services.onAnnotate = [this](const CaptureHistoryRecord &record) { annotated << record.id; };
        view = std::make_unique<CaptureHistoryView>(std::move(services));
        view->resize(1120, 700);
        if (visible) {
            view->show();
            if (!QTest::qWaitForWindowExposed(view.get())) qWarning("window not exposed");
        }
        return *view;
    }

    VaultListView *list() const { return view->sidebar()->listView(); }
    QString selectedTitle() const {
        const QModelIndexList rows = list()->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? QString() : rows.first().data(Qt::DisplayRole).toString();
    }
    const CaptureHistoryRecord &recordTitled(const QString &title) const {
        for (const auto &r : vault.vault->records())
            if (r.title == title) return r;
        qFatal("no such record");
    }
};
