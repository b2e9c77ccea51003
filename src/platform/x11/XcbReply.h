#pragma once

#include <cstdlib>
#include <memory>

// Replies and lists that xcb hands over are malloc'ed and freed by the caller.
struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;
