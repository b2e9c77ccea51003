#pragma once

#include "cloud/CloudResult.h"
#include "cloud/TusTypes.h"
#include "support/JsonAdapters.h"

#include <QByteArray>

// How the direct video upload reads the service's begin and complete
// replies. The body decides; the HTTP status is not consulted.
namespace DirectUploadReply {

// A JSON object, unless it is empty or no object (malformedResponse) or its
// "status" is the text "error" (server: its "message" text, else "Upload
// failed.").
CloudResult<Json> parseObject(const QByteArray &body);

// The grant of a begin reply. "video_guid", "library_id", "tus_endpoint",
// "authorization_signature" and "claim_token" must be texts, in that order;
// the endpoint must be an https address (http only to this machine), since
// every request to it carries the grant. "authorization_expire" is an
// integer or a decimal text; anything else reads as 0.
CloudResult<TusAuthorization> grantFrom(const Json &object);

// The video's link: "video_url" as an https address (http only to this
// machine); it reaches the clipboard and the vault.
CloudResult<QString> videoLinkFrom(const Json &object);

}  // namespace DirectUploadReply
