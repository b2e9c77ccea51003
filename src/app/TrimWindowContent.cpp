/*
 * Connects a trim editor and the recorder in both directions: the editor's commit and discard call
 * into the recorder, and the recorder's close hook asks the editor. The lambdas hold the recorder
 * and the notifier without owning them, so both must outlive the returned widget.
 */
#include "app/TrimWindowContent.h"

#include "core/AppEvents.h"
#include "core/UserNotifier.h"
#include "recording/trim/TrimMediaServices.h"
#include "recording/trim/TrimView.h"

#include <QPointer>

QWidget *trimWindowContent(const PendingRecording &recording, RecorderState &recorder, UserNotifier *notifier,
                           AppEvents &events) {
    auto notify = [notifier](const QString &title, const QString &body) {
        if (notifier) notifier->send(title, body, false, false);
    };
    TrimHost host;
    host.isReTrimming = [&recorder] { return recorder.isReTrimming(); };
    host.commit = [&recorder](const QString &url, int seconds) { recorder.commitTrim(url, seconds); };
    host.discard = [&recorder] { recorder.discardRecording(); };
    auto *view = new TrimView(recording.url, recording.duration, TrimMediaServices::make(recording.url, notify),
                              std::move(host));
    QObject::connect(&view->controller(), &TrimController::fileReplaced, &events, &AppEvents::videoFileReplaced);
    // The hook stays in the recorder after the widget is deleted. The guard then reads null and
    // the hook answers true.
    QPointer<TrimView> guard(view);
    recorder.trimShouldClose = [guard] { return !guard || guard->shouldClose(); };
    return view;
}
