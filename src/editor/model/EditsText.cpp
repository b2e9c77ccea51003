/*
 * Streams an edits document into one string without building a JSON tree. write() opens the root
 * object and hands the same JsonTextWriter to the small helpers, which append their part in call
 * order. Key order and the presence of optional members are thus fixed by the statements here, and
 * a change to a matching toJson() has to be repeated here to keep the two texts equal. Whether the
 * numbers were finite is asked once, at the end.
 */
#include "editor/model/EditsText.h"

#include "editor/model/Annotation.h"
#include "editor/model/AnnotationKind.h"
#include "editor/model/EditorEdits.h"
#include "support/JsonAdapters.h"
#include "support/JsonTextWriter.h"

namespace EditsText {
namespace {

// Member for member in the order of the toJson() functions they stand for
// (Annotation, ToolStyle's optional members, RGBAColor, ShadowStyle,
// EditsJson's points, sizes and rectangles).

void point(JsonTextWriter &w, const QPointF &p) {
    w.beginArray();
    w.number(p.x());
    w.number(p.y());
    w.endArray();
}

void size(JsonTextWriter &w, const QSizeF &s) {
    w.beginArray();
    w.number(s.width());
    w.number(s.height());
    w.endArray();
}

void color(JsonTextWriter &w, const RGBAColor &c) {
    w.beginObject();
    w.key("r");
    w.number(c.r);
    w.key("g");
    w.number(c.g);
    w.key("b");
    w.number(c.b);
    w.key("a");
    w.number(c.a);
    w.endObject();
}

void shadow(JsonTextWriter &w, const ShadowStyle &s) {
    w.beginObject();
    w.key("color");
    color(w, s.color);
    w.key("opacity");
    w.number(s.opacity);
    w.key("x");
    w.number(s.x);
    w.key("y");
    w.number(s.y);
    w.key("blur");
    w.number(s.blur);
    w.endObject();
}

void text(JsonTextWriter &w, const QString &s) {
    // The UTF-8 bytes need a named variable: the string_view below does not own them, so they must
    // live until string() returns.
    const QByteArray utf8 = s.toUtf8();
    w.string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void annotation(JsonTextWriter &w, const Annotation &a) {
    // The style has no object of its own in the text; its members sit among the annotation's, in
    // the order written below.
    const ToolStyle &style = a.style;
    w.beginObject();
    w.key("id");
    text(w, JsonAdapters::uuidString(a.id));
    w.key("kind");
    text(w, AnnotationKinds::rawValue(a.kind));
    w.key("start");
    point(w, a.start);
    w.key("end");
    point(w, a.end);
    w.key("points");
    // The array is written even when there are no points, as an empty one.
    w.beginArray();
    for (const QPointF &p : a.points) point(w, p);
    w.endArray();
    w.key("color");
    color(w, style.color);
    w.key("strokeWidth");
    w.number(style.strokeWidth);
    w.key("filled");
    w.boolean(style.filled);
    w.key("opacity");
    w.number(style.opacity);
    w.key("cornerRadius");
    w.number(style.cornerRadius);
    w.key("text");
    text(w, a.text);
    w.key("fontSize");
    w.number(style.fontSize);
    w.key("bold");
    w.boolean(style.bold);
    w.key("number");
    w.integer(a.number);
    w.key("blurStrength");
    w.number(style.blurStrength);
    // From here on a member that is not set leaves out its key as well, instead of writing null.
    // The order matches EditsJson::writeOptionalStyle().
    if (style.fill) {
        w.key("fill");
        color(w, *style.fill);
    }
    if (style.shadow) {
        w.key("shadow");
        shadow(w, *style.shadow);
    }
    if (style.fontName) {
        w.key("fontName");
        text(w, *style.fontName);
    }
    if (style.textBackground) {
        w.key("textBackground");
        color(w, *style.textBackground);
    }
    if (style.textPadding) {
        w.key("textPadding");
        w.number(*style.textPadding);
    }
    w.endObject();
}

}  // namespace

std::optional<std::string> write(const EditorEdits &edits) {
    std::string out;
    // About 300 bytes an annotation without points.
    out.reserve(size_t(edits.annotations.size()) * 320 + 128);
    JsonTextWriter w(out);
    w.beginObject();
    w.key("annotations");
    w.beginArray();
    for (const Annotation &a : edits.annotations) annotation(w, a);
    w.endArray();
    // Without a crop the key is missing. With one, the value has the nested form of
    // EditsJson::rectJson(), a point followed by a size.
    if (edits.cropRect) {
        w.key("cropRect");
        w.beginArray();
        point(w, edits.cropRect->topLeft());
        size(w, edits.cropRect->size());
        w.endArray();
    }
    w.key("imageSize");
    size(w, edits.imageSize);
    w.endObject();
    // Tested only after the last number has gone through the writer, so one value that is not
    // finite anywhere discards the whole text.
    if (!w.finite()) return std::nullopt;
    return out;
}

}  // namespace EditsText
