#pragma once

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/stat.h>

// Records every notice instead of showing it.
class FakeNotifier : public UserNotifier {
public:
    struct Notice {
        QString title;
        QString body;
        bool sound = false;
        bool critical = false;
    };
    QList<Notice> notices;
    void send(const QString &title, const QString &body, bool sound, bool critical) override {
        notices.append({title, body, sound, critical});
    }
};

// A private vault: settings on a temporary INI file, the support folder and a
// save folder inside one temporary folder.
struct VaultFixture {
    QTemporaryDir dir;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<SettingsModelVaultSettings> vaultSettings;
    FakeNotifier notifier;
    std::unique_ptr<CaptureHistoryManager> vault;

    VaultFixture() {
        settings = std::make_unique<SettingsModel>(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
        QDir().mkpath(saveDir());
        settings->setRecordingPath(saveDir());
        settings->setAutoSaveScreenshots(false);
        vaultSettings = std::make_unique<SettingsModelVaultSettings>(*settings);
    }
    ~VaultFixture() { close(); }

    QString support() const { return dir.path() + "/support"; }
    QString root() const { return support() + "/CaptureHistory"; }
    QString saveDir() const { return dir.path() + "/Saves"; }
    QString indexPath() const { return root() + "/history.json"; }

    // Opens the vault and waits for its index's records; by default also
    // for the folder synchronisation it starts then, so a test begins from
    // a settled list.
    // `prepare` runs on the new vault before its index has been read.
    CaptureHistoryManager &open(bool waitForSync = true,
                                const std::function<void(CaptureHistoryManager &)> &prepare = {}) {
        close();
        vault = std::make_unique<CaptureHistoryManager>(*vaultSettings, &notifier, support());
        if (prepare) prepare(*vault);
        // The event loop runs meanwhile, as the application's does.
        QDeadlineTimer deadline(20000);
        while (!vault->isLoaded() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        vault->waitForLoad();
        if (waitForSync) this->waitForSync();
        return *vault;
    }
    // Until no folder synchronisation runs or waits to run.
    bool waitForSync() {
        QDeadlineTimer deadline(20000);
        while (vault && vault->isSyncing() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return vault && !vault->isSyncing();
    }
    // Relocates and waits until the records followed the files and the
    // synchronisation after it ended. False on time-out.
    bool relocate(const QString &from, const QString &to, CaptureHistoryManager::RelocateMode mode) {
        QSignalSpy finished(vault.get(), &CaptureHistoryManager::relocationFinished);
        vault->saveDirectoryChanged(from, to, mode);
        if (!finished.wait(20000)) return false;
        return waitForSync();
    }
    void close() {
        if (vault) vault->flush();
        vault.reset();
    }
    // Lets queued inserts run, then waits for the index writes.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (vault) vault->flush();
    }

    static QString trashFiles() {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
        return data + "/Trash/files";
    }

    static void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write fixture file");
    }
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int modeOf(const QString &path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }

    static QImage image(int width, int height, double dpr = 1.0, QColor color = Qt::red) {
        QImage img(width, height, QImage::Format_ARGB32);
        img.fill(color);
        img.setDevicePixelRatio(dpr);
        return img;
    }

    // Saved edits no real document comes near: one annotation of `kind`
    // with `textLength` characters and `points` points 2 apart, `copies`
    // times, for an image of 20x10.
    static QByteArray hostileEdits(AnnotationKind kind, qsizetype textLength, qsizetype points, int copies = 1) {
        EditorEdits edits;
        Annotation a;
        a.kind = kind;
        a.text = QString(textLength, QLatin1Char('w'));
        a.points.reserve(points);
        for (qsizetype i = 0; i < points; ++i) a.points.append(QPointF(double(i % 2000) * 2, double(i / 2000) * 2));
        for (int i = 0; i < copies; ++i) {
            a.id = QUuid::createUuid();
            edits.annotations.append(a);
        }
        edits.imageSize = QSizeF(20, 10);
        return *edits.encode();
    }

    // A record whose file exists (a tiny PNG) at `path`.
    static CaptureHistoryRecord stillAt(const QString &path, const QDateTime &createdAt,
                                        const QString &title = QStringLiteral("Screenshot")) {
        image(4, 4).save(path, "png");
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        r.kind = CaptureHistoryKind::screenshot;
        r.title = title;
        r.filePath = path;
        r.createdAt = createdAt;
        r.width = 4;
        r.height = 4;
        return r;
    }
};
