/*
 * Turns the facts about one capture into what the pane shows: chips, buttons, a note, a link row
 * and the video to watch. It is plain computation on the Input, with no calls to services, so the
 * same input gives the same description. The chips and buttons rest on two shared tests,
 * remoteIsMissing() and linksEarlierVersion(), which keep what the chip says about a link in step
 * with whether a new upload is offered. The second test yields to the first, so at most one of
 * them holds.
 */
#include "vault-window/VaultDetailDescription.h"
#include "support/DurationText.h"

#include <algorithm>
#include <cmath>

namespace VaultDetail {

namespace {

Chip chip(const QString &symbol, const QString &text, Tint tint = Tint::secondary, const QString &help = {}) {
    Chip c;
    c.symbol = symbol;
    c.text = text;
    c.tint = tint;
    c.help = help;
    return c;
}

Button button(const QString &title, const QString &symbol, Action action) {
    Button b;
    b.title = title;
    b.symbol = symbol;
    b.action = action;
    return b;
}

bool isVideo(const CaptureHistoryRecord &record) {
    return record.kind == CaptureHistoryKind::video;
}

// A hosted video that the service says is gone: the link no longer works.
bool remoteIsMissing(const Input &in) {
    // Without a processing state nothing is known about the video, and it does not count as
    // missing.
    return isVideo(in.record) && in.record.remoteURL && in.processing && in.processing->isMissing;
}

// The link is of an earlier version of the file; a link that no longer
// works says that first.
bool linksEarlierVersion(const Input &in) {
    return isVideo(in.record) && in.record.remoteURL && in.hostsEarlierVersion && !remoteIsMissing(in);
}

Chip hostedChip(const Input &in) {
    // A state that is ready or not known falls through to the checks below, and so does any image.
    if (isVideo(in.record) && in.processing && !in.processing->isReady) {
        if (in.processing->hasFailed || in.processing->isMissing)
            return chip(QStringLiteral("exclamationmark.triangle"), in.processing->summary, Tint::red);
        // A failed or missing video is reported before anything else, but mere processing gives
        // way to the warning that the link is out of date.
        if (!in.hostsEarlierVersion) return chip(QStringLiteral("gearshape.2"), in.processing->summary, Tint::accent);
    }
    if (linksEarlierVersion(in)) {
        return chip(QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Link shows an earlier version"),
                    Tint::red, QString::fromUtf8(kEarlierVersionHelp));
    }
    return chip(QStringLiteral("checkmark.icloud"), QStringLiteral("Uploaded"), Tint::green);
}

// A stopped upload as it stopped: a pause or an interruption is no fault and
// reads in the neutral colour with how far it got; a failure is red.
Chip stoppedUploadChip(const FailedUpload &stopped) {
    // Progress of 0.42 adds " 42%"; 0.004 rounds to 0 and adds nothing, so "Paused 0%" never
    // shows.
    const QString reached = stopped.progress && uploadPercent(*stopped.progress) > 0
                                ? QStringLiteral(" %1%").arg(uploadPercent(*stopped.progress))
                                : QString();
    switch (stopped.stop) {
        case FailedUpload::Stop::paused:
            return chip(QStringLiteral("pause.circle.fill"), QStringLiteral("Paused") + reached, Tint::secondary,
                        stopped.errorMessage);
        case FailedUpload::Stop::interrupted:
            return chip(QStringLiteral("arrow.clockwise"), QStringLiteral("Interrupted \u2014 Resume Upload") + reached,
                        Tint::secondary, stopped.errorMessage);
        // Leaves the switch for the red chip below, which shows no percentage.
        case FailedUpload::Stop::failed:
            break;
    }
    return chip(QStringLiteral("exclamationmark.icloud"), QStringLiteral("Upload failed"), Tint::red,
                stopped.errorMessage);
}

// The chips appear in the order they are added here, and a value the record lacks leaves its chip
// out.
void addChips(const Input &in, std::vector<Chip> &chips) {
    const CaptureHistoryRecord &r = in.record;
    if (r.isImage())
        chips.push_back(chip(QStringLiteral("aspectratio"), QStringLiteral("%1 × %2").arg(r.width).arg(r.height)));
    if (r.resolution) chips.push_back(chip(QStringLiteral("rectangle.on.rectangle"), *r.resolution));
    if (r.fps) chips.push_back(chip(QStringLiteral("speedometer"), QStringLiteral("%1 fps").arg(*r.fps)));
    if (r.duration) chips.push_back(chip(QStringLiteral("clock"), durationText(*r.duration)));
    if (in.fileSize) chips.push_back(chip(QStringLiteral("internaldrive"), *in.fileSize));
    chips.push_back(chip(QStringLiteral("calendar"), in.dateText));
    if (r.remoteURL) chips.push_back(hostedChip(in));
    // A running upload hides the stopped one: if both are set, only the progress shows.
    if (in.activeUpload) {
        chips.push_back(chip(QStringLiteral("arrow.up.circle"),
                             QStringLiteral("Uploading %1%").arg(uploadPercent(in.activeUpload->progress)),
                             Tint::accent));
        if (!in.activeUpload->telemetry.isEmpty())
            chips.push_back(chip(QStringLiteral("gauge.with.needle"), in.activeUpload->telemetry));
    } else if (in.failedUpload) {
        chips.push_back(stoppedUploadChip(*in.failedUpload));
    }
}

Button uploadButton(const Input &in) {
    const CaptureHistoryRecord &r = in.record;
    Button b;
    if (r.isImage()) {
        b = button(QStringLiteral("Upload"), QStringLiteral("icloud.and.arrow.up"), Action::uploadImage);
        // While image A uploads, A's button shows as loading and B's is merely disabled, since
        // VaultDetailActions runs one image upload at a time.
        b.loading = in.uploadingID == r.id;
        b.enabled = !in.uploadingID.has_value();
        return b;
    }
    // For a video that is uploading, this same button becomes the way to pause.
    if (in.activeUpload) {
        b = button(QStringLiteral("Pause %1%").arg(uploadPercent(in.activeUpload->progress)),
                   QStringLiteral("pause.fill"), Action::pauseUpload);
        b.help = QStringLiteral("Stop here — resume later without losing progress");
        return b;
    }
    // A link that is dead or out of date wins over a stopped upload, so the title is then "Upload
    // Again" and gets no percentage. Otherwise a stop at 0.42 reads "Resume Upload 42%".
    QString title = remoteIsMissing(in) || linksEarlierVersion(in) ? QStringLiteral("Upload Again")
                    : in.failedUpload                              ? QStringLiteral("Resume Upload")
                                                                   : QStringLiteral("Upload");
    // How far a stopped upload got, as the Pause button said it.
    if (in.failedUpload && title == QLatin1String("Resume Upload") && in.failedUpload->progress &&
        uploadPercent(*in.failedUpload->progress) > 0)
        title += QStringLiteral(" %1%").arg(uploadPercent(*in.failedUpload->progress));
    // The symbol follows the stopped upload, not the title, so "Upload Again" can carry the retry
    // arrow.
    b = button(title, in.failedUpload ? QStringLiteral("arrow.clockwise") : QStringLiteral("icloud.and.arrow.up"),
               Action::retryVideoUpload);
    if (in.failedUpload) b.help = in.failedUpload->errorMessage;
    // Set last, so that it replaces the stopped upload's message.
    if (linksEarlierVersion(in)) b.help = QString::fromUtf8(kEarlierVersionHelp);
    return b;
}

void addButtons(const Input &in, std::vector<Button> &buttons, QString &note) {
    const CaptureHistoryRecord &r = in.record;
    // An image can be annotated whether or not its file was found, while a video without its file
    // gets no Trim button.
    if (r.isImage()) {
        Button annotate =
            button(QStringLiteral("Annotate"), QStringLiteral("pencil.tip.crop.circle"), Action::annotate);
        annotate.prominent = true;
        buttons.push_back(annotate);
    } else if (in.fileExists) {
        // A take waiting in the trim window is tested before a running upload, so its explanation
        // shows when both apply.
        Button trim = button(QStringLiteral("Trim"), QStringLiteral("scissors"), Action::trim);
        trim.prominent = true;
        // A greyed button says why, in its tooltip and in the pane.
        if (in.trimBlocked) {
            trim.enabled = false;
            trim.help = QString::fromUtf8(kTrimBlockedHelp);
            note = QString::fromUtf8(kTrimBlockedNote);
        } else if (in.activeUpload) {
            trim.enabled = false;
            trim.help = QString::fromUtf8(kTrimWhileUploadingHelp);
            note = QString::fromUtf8(kTrimWhileUploadingNote);
        }
        buttons.push_back(trim);
    }
    buttons.push_back(button(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), Action::copy));
    // Left out only when the text is set and empty; a record whose text is unset still offers the
    // button.
    if (!(r.ocrText && r.ocrText->isEmpty()))
        buttons.push_back(button(QStringLiteral("Copy Text"), QStringLiteral("text.viewfinder"), Action::copyText));
    buttons.push_back(button(QStringLiteral("Show in Folder"), QStringLiteral("folder"), Action::reveal));
    // A capture whose link still serves the current file offers no upload. An image with a link is
    // such a case, as both tests apply to videos alone.
    if (!r.remoteURL || remoteIsMissing(in) || linksEarlierVersion(in)) buttons.push_back(uploadButton(in));
    Button remove = button(QStringLiteral("Delete"), QStringLiteral("trash"), Action::deleteRecord);
    remove.destructive = true;
    remove.help = QStringLiteral("Move capture to Trash");
    remove.spaceBefore = true;
    buttons.push_back(remove);
}

}  // namespace

Description describeDetail(const Input &in) {
    Description d;
    addChips(in, d.chips);
    addButtons(in, d.buttons, d.note);
    d.zoomBar = in.record.isImage();
    if (in.record.remoteURL && !remoteIsMissing(in)) {
        if (const auto url = parsedLink(*in.record.remoteURL)) {
            // Text that parses but is not a web address still gets a row, only without a url to
            // open.
            d.link = LinkRow{*in.record.remoteURL, std::nullopt};
            if (isWebLink(*url)) d.link->url = *url;
        }
    }
    if (isVideo(in.record) && in.record.remoteURL) {
        const QString id = videoID(*in.record.remoteURL);
        // Set even when the service reports the video as missing, so the watch does not depend on
        // the link row.
        if (!id.isEmpty()) d.watchVideoID = id;
    }
    return d;
}

int uploadPercent(double progress) {
    // Rounding NaN or infinity gives no defined number, so both count as no progress. Otherwise
    // 0.426 gives 43, and 1.2 is held at 100.
    if (!std::isfinite(progress)) return 0;
    return std::clamp(static_cast<int>(std::lround(progress * 100)), 0, 100);
}

QString videoID(const QString &remoteURL) {
    // Empty parts are skipped, so a trailing slash does no harm: "host/v/abc/" gives "abc".
    const QStringList parts = remoteURL.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

std::optional<QUrl> parsedLink(const QString &text) {
    // Trimming serves this test only; the text is parsed as it stands, and strict mode rejects
    // malformed input instead of repairing it.
    if (text.trimmed().isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

bool isWebLink(const QUrl &url) {
    // The host is required as well as the scheme, so "https:" alone is refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

QString durationText(int64_t seconds) {
    return DurationText::length(double(seconds));
}

}  // namespace VaultDetail
