#pragma once

#include <functional>

// A two-way binding: how a control reads the value it shows and writes the
// user's choice back to the model that owns it. The control never keeps a
// copy, so it always shows what the model holds.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T &)> set;
};
