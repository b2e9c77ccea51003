#pragma once

#include <QString>

// The notices this app sent lately. The desktop shows them on screen for a
// few seconds, so a capture taken meanwhile holds their words; naming a
// capture skips those (we know what we sent) so a snip is not titled
// "Recording Saved". Safe on any thread.
namespace OwnNoticeTexts {

// Notes a notice as sent now. The last kRemembered within kRememberedMs are kept.
void remember(const QString &title, const QString &body);
inline constexpr int kRemembered = 16;
inline constexpr qint64 kRememberedMs = 10 * 60 * 1000;

// Whether `line`, read off a capture, is the words of a notice sent lately.
bool isNoticeText(const QString &line);
// The same against one notice. Recognition joins a notice's title and body
// into one line and misreads some letters ("Recording Saved 1080p - 0m 7s
// Saved to snip"): letters alone are compared, a line of at least ten of
// them that lies within the notice's with about one letter in five wrong.
bool isTextOf(const QString &line, const QString &title, const QString &body);
// Forgets every notice (tests).
void forgetAll();

}  // namespace OwnNoticeTexts
