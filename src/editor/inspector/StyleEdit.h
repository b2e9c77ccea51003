#pragma once

#include "editor/model/EditorModel.h"

#include <functional>
#include <utility>

// The one way a style control changes the document: write one property of the
// model's live style (whose memory keeps it as the current drawing tool's
// style), then copy the whole live style onto the selected annotation, if any.
// No undo step: style edits are not history.
namespace StyleEdit {

template <typename Write>
void commit(EditorModel &model, Write &&write) {
    std::forward<Write>(write)(model.style());
    if (model.selectedID()) model.applyStyleToSelection();
}

// A two-way binding of one live style property through the commit rule:
// read() gives its value, write() commits a new one.
template <typename T>
struct Binding {
    std::function<T()> read;
    std::function<void(T)> write;
};

template <typename T, typename Value = std::decay_t<T>>
Binding<Value> applying(EditorModel &model, T (LiveStyle::*getter)() const, void (LiveStyle::*setter)(Value)) {
    EditorModel *m = &model;
    return Binding<Value>{[m, getter] { return (m->style().*getter)(); },
                          [m, setter](Value v) { commit(*m, [&](LiveStyle &x) { (x.*setter)(v); }); }};
}

}  // namespace StyleEdit
