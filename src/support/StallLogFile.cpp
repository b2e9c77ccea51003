#include "support/StallLogFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace StallLogFile {

QString pathFromEnvironment() {
    return QFile::decodeName(qgetenv("QUIBRA_STALL_LOG"));
}

bool append(const QString &path, const QString &heading, const MainThreadWatchdog::Stall &stall) {
    if (path.isEmpty()) return false;
    const QByteArray text = (heading + QStringLiteral(": ") + MainThreadWatchdog::logText(stall)).toUtf8() + '\n';
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n <= 0) break;
        written += n;
    }
    ::close(fd);
    return written == text.size();
}

}  // namespace StallLogFile
