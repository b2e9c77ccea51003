#pragma once

#include "cloud/CloudError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// How the service's replies are read. The body decides; the HTTP status
// counts only where said below.
namespace ServiceReply {

// Replies are small; a longer one is not the service's.
inline constexpr qint64 kMaxReplyBytes = 1 << 20;

struct SnipOutcome {
    std::optional<QString> link;
    CloudError error;
};

// The reply of a snip upload:
//  - empty: "Empty response from server.";
//  - a JSON object (after a UTF-8 byte-order mark, if any) with "success"
//    true and a link in "url" or else "snip_URL": that link; otherwise its
//    "message" text, else "Upload rejected by server.";
//  - otherwise text: on a 2xx status, a name of at most 199 URL-safe
//    characters becomes the link `base`/name; any other text fails with
//    itself as the description (blank: "Unexpected response from server.").
// Every link must be an https address (http only to this machine), else
// "Unexpected response from server.": a link reaches the clipboard and the
// vault, where another scheme could run something when opened.
SnipOutcome parseSnip(const QByteArray &body, int httpStatus, const QUrl &base);

// The reply of a form post: empty is "No response from server."; a JSON object whose "success" is true, else its
// "message" text, else "Server rejected the metadata update.". The status
// is not read.
std::optional<CloudError> parseForm(const QByteArray &body);

// True for an absolute https address, or http to this machine.
bool isAcceptableLink(const QString &link);

}  // namespace ServiceReply
