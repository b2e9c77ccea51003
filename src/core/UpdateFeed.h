#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: a small JSON object served over HTTPS that names the
// newest published version and, optionally, a page about it:
//
//   {"version": "1.4.2", "url": "https://example.org/quibra/releases/1.4.2"}
//
// "version" is one to four dot-separated decimal numbers. "url" is kept only
// when it is an https address; the application opens it in the browser and
// never downloads or runs anything from the feed. Other keys are ignored.
namespace UpdateFeed {

struct Entry {
    QString version;
    QUrl url;  // empty unless https
};

// The feed is a flat object of a few hundred bytes; these bounds leave room
// for fields a later feed may add.
inline constexpr int kMaxDepth = 16;
inline constexpr qsizetype kMaxBytes = 64 * 1024;

// nullopt when the text is not such an object (read by the bounded JSON
// reader); `problem`, when given, then says why in a sentence for the log
// and the user.
std::optional<Entry> parse(const QByteArray &json, QString *problem = nullptr);

// "1.4.2" → {1, 4, 2}; nullopt for anything else ("1.4-beta", "v1", "").
std::optional<QList<int>> parseVersion(const QString &text);

// Negative, zero or positive as a is older than, equal to or newer than b;
// missing components count as 0 ("1.2" == "1.2.0"). nullopt when either
// is not a version.
std::optional<int> compareVersions(const QString &a, const QString &b);

// https with a host; plain http only to this machine (127.0.0.0/8, ::1,
// "localhost"), where nobody on the network can change the answer.
bool isAllowedFeedURL(const QUrl &url);

}  // namespace UpdateFeed
