#pragma once

#include "cloud/CloudError.h"
#include "cloud/FormEncoding.h"

#include <QString>

#include <functional>
#include <optional>

// Sends a small URL-encoded form to the service and reports whether the
// service accepted it (the metadata sync queue's one outgoing call).
class FormPoster {
public:
    // nullopt on success, else why it failed.
    using Completion = std::function<void(std::optional<CloudError>)>;

    virtual ~FormPoster() = default;
    // `url` is the complete address; `completion` (optional) runs at most
    // once, on the poster's thread.
    virtual void postForm(const QString &url, const FormEncoding::Fields &fields, Completion completion) = 0;
};
