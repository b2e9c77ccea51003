#include "capture/vault/CaptureHistoryIndexStore.h"

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/VaultFileScope.h"
#include "capture/vault/VaultFiles.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"
#include "support/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {
std::function<void()> &beforeLoadHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

CaptureHistoryIndexStore::CaptureHistoryIndexStore(const VaultLayout &layout)
    : m_layout(layout),
      m_writer(std::make_unique<CaptureHistoryIndexWriter>(m_layout.indexPath(), [this] { return prepareWrite(); })) {}

CaptureHistoryIndexStore::~CaptureHistoryIndexStore() {
    m_writer.reset();  // finishes the load and the queued write while `this` is whole
}

void CaptureHistoryIndexStore::setBeforeLoadHook(std::function<void()> hook) {
    beforeLoadHook() = std::move(hook);
}

void CaptureHistoryIndexStore::loadInBackground(std::function<void()> loaded) {
    // The writes come after it on the same worker, so they see the load's
    // preservation state.
    m_writer->run([this, hook = beforeLoadHook(), loaded = std::move(loaded)] {
        if (hook) hook();
        load();
        m_loadDone.set_value();
        if (loaded) loaded();
    });
}

void CaptureHistoryIndexStore::load() {
    const QString path = m_layout.indexPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;

    // Only a regular file is opened (a FIFO would block the start for good,
    // a link to /dev/zero would be read forever), and only up to a size no
    // real index reaches. Mapped rather than read: a large index then costs
    // no copy and no fresh buffer to fault in. The store replaces the index
    // by rename, so the mapped file never changes underneath.
    QFile file;
    std::optional<QByteArray> bytes;
    uchar *mapped = nullptr;
    const RegularFile::Check opened = RegularFile::open(file, path, kMaxIndexBytes);
    if (opened) {
        errno = 0;
        mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
        bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()) : file.readAll();
        if (!mapped && file.error() != QFileDevice::NoError) bytes.reset();
    }
    if (!bytes) {
        const QString reason = opened ? safeLogDescription("POSIX", errno ? errno : EIO)
                               : opened.status == RegularFile::Status::unreadable
                                   ? safeLogDescription("POSIX", opened.error)
                                   : RegularFile::describe(opened);
        logg(LogArea::history, "index unreadable — " + reason);
        m_preserve = Preserve::moveAside;
    } else {
        CaptureHistoryIndexDecode decoded = CaptureHistoryIndex::decode(*bytes);
        const int refused = refuseForeignRecords(decoded.records);
        if (!decoded.isArray) {
            logg(LogArea::history, QStringLiteral("index unreadable — not a list of records"));
            m_preserve = Preserve::moveAside;
        } else if (!decoded.isComplete() || refused > 0) {
            logg(LogArea::history,
                 QStringLiteral("index partly unreadable — %1 read, %2 skipped, %3 duplicates, %4 refused%5")
                     .arg(decoded.records.size())
                     .arg(decoded.skipped)
                     .arg(decoded.duplicates)
                     .arg(refused)
                     .arg(decoded.truncated ? QStringLiteral(", cut short") : QString()));
            m_preserve = Preserve::copyAside;
        }
        m_loaded = std::move(decoded.records);
    }
    bytes.reset();
    if (mapped) file.unmap(mapped);
    file.close();
    prepareWrite();
}

// Records naming a path no capture can have (relative, the vault's own
// folders, its kept originals and edits) are dropped from the list; the copy
// of the index kept aside still holds them.
int CaptureHistoryIndexStore::refuseForeignRecords(std::vector<CaptureHistoryRecord> &records) const {
    const size_t before = records.size();
    std::erase_if(records, [this](const CaptureHistoryRecord &r) {
        return !VaultFileScope::refusalAtLoad(r.filePath, m_layout).isEmpty();
    });
    return static_cast<int>(before - records.size());
}

// Runs at load and on the writer's worker before each write.
bool CaptureHistoryIndexStore::prepareWrite() {
    m_layout.ensureDirectories();
    if (m_preserve == Preserve::none) return true;
    const QString index = m_layout.indexPath();
    const QString kept =
        m_preserve == Preserve::moveAside ? AtomicFile::setAside(index) : VaultFiles::keepCopyAside(index);
    if (kept.isEmpty()) {
        logg(LogArea::history, QStringLiteral("index not saved — the unreadable index could not be set aside"));
        return false;
    }
    logg(LogArea::history, "unreadable index set aside as " + QFileInfo(kept).fileName());
    m_preserve = Preserve::none;
    return true;
}

void CaptureHistoryIndexStore::save(const std::vector<CaptureHistoryRecord> &records) {
    // The snapshot shares every text with the live list; encoding and the
    // disk write happen on the writer's worker.
    m_writer->submit(records);
}

void CaptureHistoryIndexStore::flush() {
    m_writer->flush();
}
