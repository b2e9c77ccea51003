#pragma once

#include "platform/MultimediaModule.h"

#include <functional>

// The plugin's thread starts (its media thread, its frame conversions' pool
// threads), made the way the application asked (MultimediaFactory::
// ThreadStarts): never behind one of the application's library loads.
namespace PluginThreadStarts {

// Once, as the application loads the plugin, before anything is made.
void set(MultimediaFactory::ThreadStarts starts);
// Runs `start` (something that starts a thread) now, or hands it to the
// application's loading thread, which runs it once its load is done.
void start(std::function<void()> start, const void *owner);
// For an owner about to go: runs its starts still handed over, now.
void makeNow(const void *owner);

}  // namespace PluginThreadStarts
