#pragma once

#include "recording/session/RecorderState.h"

#include <QWidget>

class AppEvents;
class UserNotifier;

// The trim window's content for the pending take: the trim editor, whose
// answers go to the recorder (commit, discard) and whose close hook the
// recorder's window asks. Both a new take and a vault re-trim open it
// through the recorder's pending take.
QWidget *trimWindowContent(const PendingRecording &recording, RecorderState &recorder, UserNotifier *notifier,
                           AppEvents &events);
