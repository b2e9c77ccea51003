#pragma once

#include <QString>

#include <functional>
#include <optional>

class UserNotifier;

// The two disk checks of a take, with their log lines and notices: before
// the start (will a minute fit beside the reserve?) and while it runs (has
// free space fallen to the reserve?). Free space that cannot be read never
// blocks or stops a take.
class DiskGuard {
public:
    using FreeBytes = std::function<std::optional<qint64>(const QString &folder)>;

    // `freeBytes` empty: DiskSpace::availableBytes.
    DiskGuard(UserNotifier &notifier, FreeBytes freeBytes);

    // True when more than a minute at `width` fits in `folder`; otherwise
    // tells the user and answers false.
    bool hasRoomToRecord(const QString &folder, int width);
    // True (after telling the user) when the running take must stop.
    bool diskIsFull(const QString &folder);

private:
    std::optional<qint64> freeBytes(const QString &folder) const;

    UserNotifier &m_notifier;
    FreeBytes m_freeBytes;
};
