#pragma once

#include <QObject>

#include <functional>

// Qt's font database (fontconfig's configuration, and an entry for every
// installed font) is filled by the first text measured or drawn: on the main
// thread that is the first window or overlay, hundreds of milliseconds on a
// busy machine. It is filled here on a pool thread instead, after start-up.
// Qt guards the database with a lock (every QFontDatabase function is
// thread-safe), so a main-thread use during the fill waits for it: work that
// can wait is run after the fill through whenReady().
namespace FontDatabaseWarmUp {

// Starts the fill once; returns at once. Main thread.
void start();
// Runs `then` on the main thread once the fill is done: at once when it is,
// or when start() was never called. Dropped when `context` goes first.
void whenReady(QObject *context, std::function<void()> then);

}  // namespace FontDatabaseWarmUp
