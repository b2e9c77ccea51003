/*
 * Builds, measures, moves, compares and saves a single annotation. Freehand kinds are measured by
 * their points and the others by start and end, yet all three are moved, compared and saved
 * whatever the kind. toJson() and fromJson() have to agree on every key. Reading checks the
 * required values before it fills an Annotation, so a bad record gives nullopt, not a half-filled
 * object.
 */
#include "editor/model/Annotation.h"

#include "editor/model/EditsJson.h"
#include "editor/model/ExactCompare.h"
#include "support/JsonAdapters.h"

#include <algorithm>

// The id, points, text and number keep their defaults; a caller that needs them sets them
// afterwards.
Annotation Annotation::make(AnnotationKind kind, const QPointF &start, const QPointF &end, const ToolStyle &style) {
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    a.style = style;
    return a;
}

// Bounds of the bare geometry, without the stroke's width. The end may lie left of or above the
// start: (10, 40) to (4, 20) gives x 4, y 20, width 6, height 20. A freehand annotation without
// points gives a null rectangle, whatever its start and end are.
QRectF Annotation::boundingRect() const {
    if (AnnotationKinds::isFreehand(kind)) {
        if (points.isEmpty()) return QRectF();
        double minX = points.first().x(), maxX = minX;
        double minY = points.first().y(), maxY = minY;
        for (const QPointF &p : points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        return QRectF(minX, minY, maxX - minX, maxY - minY);
    }
    return QRectF(std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::abs(start.x() - end.x()),
                  std::abs(start.y() - end.y()));
}

void Annotation::translate(double dx, double dy) {
    const QPointF delta(dx, dy);
    start += delta;
    end += delta;
    for (QPointF &p : points) p += delta;
}

bool operator==(const Annotation &a, const Annotation &b) {
    // Coordinates go through ExactCompare because QPointF's own == is fuzzy and would take a very
    // small move for no change.
    return a.id == b.id && a.kind == b.kind && ExactCompare::equal(a.start, b.start) &&
           ExactCompare::equal(a.end, b.end) && ExactCompare::equal(a.points, b.points) && a.style == b.style &&
           a.text == b.text && a.number == b.number;
}

Json Annotation::toJson() const {
    using EditsJson::pointJson;
    Json j = Json::object();
    j["id"] = JsonAdapters::toJson(JsonAdapters::uuidString(id));
    j["kind"] = JsonAdapters::toJson(AnnotationKinds::rawValue(kind));
    j["start"] = pointJson(start);
    j["end"] = pointJson(end);
    // Written even when there are no points, because fromJson() rejects a record without a
    // "points" array.
    Json path = Json::array();
    for (const QPointF &p : points) path.push_back(pointJson(p));
    j["points"] = std::move(path);
    // The saved key order interleaves the style with the text and number.
    j["color"] = style.color.toJson();
    j["strokeWidth"] = style.strokeWidth;
    j["filled"] = style.filled;
    j["opacity"] = style.opacity;
    j["cornerRadius"] = style.cornerRadius;
    j["text"] = JsonAdapters::toJson(text);
    j["fontSize"] = style.fontSize;
    j["bold"] = style.bold;
    j["number"] = number;
    j["blurStrength"] = style.blurStrength;
    EditsJson::writeOptionalStyle(j, style);
    return j;
}

std::optional<Annotation> Annotation::fromJson(const Json &json) {
    using namespace JsonAdapters;
    if (!json.is_object()) return std::nullopt;

    const auto idText = readString(json, "id");
    const auto kindText = readString(json, "kind");
    if (!idText || !kindText) return std::nullopt;
    const auto id = parseUuidStrict(*idText);
    const auto kind = AnnotationKinds::fromRawValue(*kindText);
    // An unknown kind or a malformed id rejects the record; neither is replaced by a default.
    if (!id || !kind) return std::nullopt;

    // Gives null for a missing key. The pointer leads into `json`, so nothing is copied before the
    // checks are done.
    auto member = [&json](const char *key) -> const Json * {
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    const Json *startJson = member("start");
    const Json *endJson = member("end");
    const Json *pointsJson = member("points");
    const Json *colorJson = member("color");
    // The order counts: is_array() is called on pointsJson only after the null tests have passed.
    if (!startJson || !endJson || !pointsJson || !colorJson || !pointsJson->is_array()) return std::nullopt;
    const auto start = EditsJson::readPoint(*startJson);
    const auto end = EditsJson::readPoint(*endJson);
    const auto color = RGBAColor::fromJson(*colorJson);
    if (!start || !end || !color) return std::nullopt;

    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(pointsJson->size()));
    for (const Json &p : *pointsJson) {
        const auto point = EditsJson::readPoint(p);
        // One unreadable point rejects the whole annotation, since skipping it would silently
        // change the stroke's shape.
        if (!point) return std::nullopt;
        points.append(*point);
    }

    const auto strokeWidth = readDouble(json, "strokeWidth");
    const auto filled = readBool(json, "filled");
    const auto opacity = readDouble(json, "opacity");
    const auto cornerRadius = readDouble(json, "cornerRadius");
    const auto text = readString(json, "text");
    const auto fontSize = readDouble(json, "fontSize");
    const auto bold = readBool(json, "bold");
    const auto number = readInt64(json, "number");
    const auto blurStrength = readDouble(json, "blurStrength");
    // Tests that each value was read, not what it is: filled = false, a zero width and an empty
    // text all pass.
    if (!strokeWidth || !filled || !opacity || !cornerRadius || !text || !fontSize || !bold || !number ||
        !blurStrength) {
        return std::nullopt;
    }

    Annotation a;
    a.id = *id;
    a.kind = *kind;
    a.start = *start;
    a.end = *end;
    a.points = std::move(points);
    // Style numbers are kept as read, with no limits applied here, so a value outside a slider's
    // range survives loading.
    a.style.color = *color;
    a.style.strokeWidth = *strokeWidth;
    a.style.filled = *filled;
    a.style.opacity = *opacity;
    a.style.cornerRadius = *cornerRadius;
    a.text = *text;
    a.style.fontSize = *fontSize;
    a.style.bold = *bold;
    a.number = *number;
    a.style.blurStrength = *blurStrength;
    // Runs last because it adds to the style filled in above. This is the one step that can still
    // fail after the object is built, and it then discards the whole annotation.
    if (!EditsJson::readOptionalStyle(json, a.style)) return std::nullopt;
    return a;
}
