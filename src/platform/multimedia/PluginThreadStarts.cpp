#include "platform/multimedia/PluginThreadStarts.h"

#include <mutex>

namespace PluginThreadStarts {
namespace {

std::mutex &lock() {
    static std::mutex m;
    return m;
}

MultimediaFactory::ThreadStarts &current() {
    static MultimediaFactory::ThreadStarts starts;
    return starts;
}

MultimediaFactory::ThreadStarts copy() {
    const std::lock_guard guard(lock());
    return current();
}

}  // namespace

void set(MultimediaFactory::ThreadStarts starts) {
    const std::lock_guard guard(lock());
    current() = std::move(starts);
}

void start(std::function<void()> start, const void *owner) {
    const MultimediaFactory::ThreadStarts starts = copy();
    if (starts.start)
        starts.start(std::move(start), owner);
    else
        start();
}

void makeNow(const void *owner) {
    const MultimediaFactory::ThreadStarts starts = copy();
    if (starts.makeNow) starts.makeNow(owner);
}

}  // namespace PluginThreadStarts
