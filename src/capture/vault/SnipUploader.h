#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// Why an upload gave no link: a domain and code for the log, and a
// description the user can read.
struct SnipUploadError {
    QString domain;
    int code = 0;
    QString description;
};

// The outcome of one snip upload: the shareable link, or the error.
struct SnipUploadResult {
    std::optional<QString> link;
    SnipUploadError error;

    bool ok() const { return link.has_value(); }
    static SnipUploadResult success(QString link) { return {std::move(link), {}}; }
    static SnipUploadResult failure(SnipUploadError error) { return {std::nullopt, std::move(error)}; }
};

// Uploads one still image as a snip to the web service. The cloud module
// provides the real one; callers depend on this interface only.
class SnipUploader {
public:
    using Completion = std::function<void(SnipUploadResult)>;

    virtual ~SnipUploader() = default;

    // Uploads `image` with the account's API key (already trimmed).
    // `hudSubtitle` names the upload in the progress card ("Scroll Snip"),
    // `title` and `caption` are sent as the snip's names. `completion` runs
    // exactly once, on any thread (at once on the caller's thread when the
    // upload cannot even start); callers move it to their own thread.
    virtual void uploadSnip(const QImage &image, const QString &apiKey, const std::optional<QString> &hudSubtitle,
                            const std::optional<QString> &title, const std::optional<QString> &caption,
                            Completion completion) = 0;
};

// The uploader of a build without an upload service: every upload fails at
// once and says so, so nothing ever looks uploaded that was not.
class UnavailableSnipUploader : public SnipUploader {
public:
    static constexpr int kErrorCode = 1;

    void uploadSnip(const QImage &, const QString &, const std::optional<QString> &, const std::optional<QString> &,
                    const std::optional<QString> &, Completion completion) override {
        completion(SnipUploadResult::failure(
            {QStringLiteral("SnipUploader"), kErrorCode, QStringLiteral("Uploads aren't available in this session.")}));
    }
};
