#include "capture/vault/CaptureRelocator.h"

#include "capture/vault/CaptureAdoption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// Renames `from` to `to` unless something exists at `to`; 0 or errno
// (EEXIST when the name is taken). File systems without the kernel's
// no-replace rename get a hard link and unlink, then a checked rename.
int renameNoReplace(const QString &from, const QString &to) {
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    if (::link(encoded(from).constData(), encoded(to).constData()) == 0) {
        ::unlink(encoded(from).constData());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (QFileInfo::exists(to)) return EEXIST;
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0 ? 0 : errno;
}

void syncFolder(const QString &folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The first of "name.ext", "name 2.ext", … that neither exists in `folder`
// nor is reserved.
QString uniqueDestination(const QString &folder, const QString &fileName, const QSet<QString> &reserved) {
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QStringLiteral(".") + name.suffix();
    QString candidate = QDir(folder).filePath(fileName);
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink() ||
                    reserved.contains(CaptureAdoption::comparablePath(candidate));
         ++n) {
        candidate = QDir(folder).filePath(base + QLatin1Char(' ') + QString::number(n) + suffix);
    }
    return candidate;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

}  // namespace

CaptureRelocator::CaptureRelocator(CopyStep copy) : m_copy(copy ? std::move(copy) : CopyStep(&copyAll)) {}

QString CaptureRelocator::temporaryPath(const QString &folder, const QString &fileName) {
    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
    return QDir(folder).filePath(QStringLiteral(".") + fileName + QStringLiteral(".quibra-partial-") + tag);
}

CaptureRelocator::Outcome CaptureRelocator::relocate(const Item &item, const QString &folder, Mode mode,
                                                     QSet<QString> &reserved) const {
    return relocateAll({item}, folder, mode, reserved).front();
}

std::vector<CaptureRelocator::Outcome> CaptureRelocator::relocateAll(const std::vector<Item> &items,
                                                                     const QString &folder, Mode mode,
                                                                     QSet<QString> &reserved,
                                                                     const std::function<bool()> &stop,
                                                                     const JournalWriter &journal) const {
    std::vector<Outcome> outcomes;
    outcomes.reserve(items.size());
    CaptureMoveJournal::Journal written{mode == Mode::move, folder, {}};
    QSet<QString> emptiedFolders;
    for (size_t first = 0; first < items.size() && !(stop && stop()); first += kBatch) {
        const size_t end = std::min(items.size(), first + kBatch);
        // The batch's names, chosen (and reserved) before anything moves.
        for (size_t i = first; i < end; ++i) {
            const QString destination = uniqueDestination(folder, QFileInfo(items[i].path).fileName(), reserved);
            reserved.insert(CaptureAdoption::comparablePath(destination));
            written.entries.push_back({items[i].id, items[i].path, destination, CaptureMoveJournal::State::planned});
        }
        if (journal && !journal(written)) {
            // Without a journal a crash could not be mended: nothing more moves.
            for (size_t i = first; i < end; ++i) outcomes.push_back({items[i].id, false, {}, EIO});
            written.entries.resize(first);
            break;
        }
        PendingRemovals removals;
        bool placed = false;
        for (size_t i = first; i < end; ++i) {
            if (stop && stop()) break;
            CaptureMoveJournal::Entry &entry = written.entries[i];
            Outcome outcome = relocateFile(items[i], entry.destination, mode, removals);
            entry.state = outcome.ok ? CaptureMoveJournal::State::done : CaptureMoveJournal::State::failed;
            if (outcome.ok) {
                placed = true;
                if (mode == Mode::move) emptiedFolders.insert(QFileInfo(items[i].path).absolutePath());
            }
            outcomes.push_back(std::move(outcome));
        }
        if (placed) syncFolder(folder);
        for (const QString &original : removals) ::unlink(encoded(original).constData());
    }
    for (const QString &emptied : emptiedFolders) syncFolder(emptied);
    // How it ended, for a crash before the index names the new places.
    if (journal && !written.entries.empty()) journal(written);
    return outcomes;
}

CaptureRelocator::Outcome CaptureRelocator::relocateFile(const Item &item, const QString &destination, Mode mode,
                                                         PendingRemovals &removals) const {
    Outcome outcome{item.id, false, {}, 0};
    struct stat st {};
    if (::lstat(encoded(item.path).constData(), &st) != 0) {
        outcome.errorCode = errno;
        return outcome;
    }
    if (mode == Mode::move) {
        // Within one file system a rename is atomic: the file is in one
        // place or the other, never in half. A name taken since it was
        // chosen fails the capture (it stays where it is): the journal
        // names that one place only.
        const int error = renameNoReplace(item.path, destination);
        if (error == 0) {
            outcome.ok = true;
            outcome.destination = destination;
            return outcome;
        }
        if (error != EXDEV) {
            outcome.errorCode = error;
            return outcome;
        }
    }
    const int error = copyIntoPlace(item.path, destination);
    if (error != 0) {
        outcome.errorCode = error;
        return outcome;
    }
    // Only once the copy is complete under its name, and the new folder
    // flushed, does the original go; failing that the capture is in both
    // places, and the record follows the new one.
    if (mode == Mode::move) removals.push_back(item.path);
    outcome.ok = true;
    outcome.destination = destination;
    return outcome;
}

int CaptureRelocator::copyIntoPlace(const QString &source, const QString &destination) const {
    Descriptor in(::open(encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    const QFileInfo target(destination);
    const QString temporary = temporaryPath(target.absolutePath(), target.fileName());
    Descriptor out(::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) return errno;
    auto fail = [&](int error) {
        ::close(out.release());
        ::unlink(encoded(temporary).constData());
        return error;
    };
    int error = 0;
    if (!m_copy(in.get(), out.get(), &error)) return fail(error ? error : EIO);
    // The original's times and rights: the time stands in for the creation
    // date when the index is rebuilt, and tells a finished copy from another
    // file when a cut-short move is mended.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    ::fchmod(out.get(), st.st_mode & 07777);
    if (::fsync(out.get()) != 0) return fail(errno);
    if (::close(out.release()) != 0) return fail(errno);
    error = renameNoReplace(temporary, destination);
    if (error != 0) ::unlink(encoded(temporary).constData());
    return error;
}

bool CaptureRelocator::copyAll(int from, int to, int *error) {
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            // Not offered between these files: plain reads and writes.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                kernelCopy = false;
                continue;
            }
            *error = errno;
            return false;
        }
        char buffer[1 << 16];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                *error = errno;
                return false;
            }
            done += written;
        }
    }
}
