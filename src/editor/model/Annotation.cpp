#include "editor/model/Annotation.h"

#include "editor/model/EditsJson.h"
#include "editor/model/ExactCompare.h"
#include "support/JsonAdapters.h"

#include <algorithm>

Annotation Annotation::make(AnnotationKind kind, const QPointF &start, const QPointF &end, const ToolStyle &style) {
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    a.setStyle(style);
    return a;
}

ToolStyle Annotation::style() const {
    ToolStyle s;
    s.color = color;
    s.strokeWidth = strokeWidth;
    s.filled = filled;
    s.opacity = opacity;
    s.cornerRadius = cornerRadius;
    s.fontSize = fontSize;
    s.bold = bold;
    s.blurStrength = blurStrength;
    s.fill = fill;
    s.shadow = shadow;
    s.fontName = fontName;
    s.textBackground = textBackground;
    s.textPadding = textPadding;
    return s;
}

void Annotation::setStyle(const ToolStyle &s) {
    color = s.color;
    strokeWidth = s.strokeWidth;
    filled = s.filled;
    opacity = s.opacity;
    cornerRadius = s.cornerRadius;
    fontSize = s.fontSize;
    bold = s.bold;
    blurStrength = s.blurStrength;
    fill = s.fill;
    shadow = s.shadow;
    fontName = s.fontName;
    textBackground = s.textBackground;
    textPadding = s.textPadding;
}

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
    return a.id == b.id && a.kind == b.kind && ExactCompare::equal(a.start, b.start) &&
           ExactCompare::equal(a.end, b.end) && ExactCompare::equal(a.points, b.points) && a.color == b.color &&
           a.strokeWidth == b.strokeWidth && a.filled == b.filled && a.opacity == b.opacity &&
           a.cornerRadius == b.cornerRadius && a.text == b.text && a.fontSize == b.fontSize && a.bold == b.bold &&
           a.number == b.number && a.blurStrength == b.blurStrength && a.fill == b.fill && a.shadow == b.shadow &&
           a.fontName == b.fontName && a.textBackground == b.textBackground && a.textPadding == b.textPadding;
}

Json Annotation::toJson() const {
    using EditsJson::pointJson;
    Json j = Json::object();
    j["id"] = JsonAdapters::toJson(JsonAdapters::uuidString(id));
    j["kind"] = JsonAdapters::toJson(AnnotationKinds::rawValue(kind));
    j["start"] = pointJson(start);
    j["end"] = pointJson(end);
    Json path = Json::array();
    for (const QPointF &p : points) path.push_back(pointJson(p));
    j["points"] = std::move(path);
    j["color"] = color.toJson();
    j["strokeWidth"] = strokeWidth;
    j["filled"] = filled;
    j["opacity"] = opacity;
    j["cornerRadius"] = cornerRadius;
    j["text"] = JsonAdapters::toJson(text);
    j["fontSize"] = fontSize;
    j["bold"] = bold;
    j["number"] = number;
    j["blurStrength"] = blurStrength;
    EditsJson::writeOptionalStyle(j, *this);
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
    if (!id || !kind) return std::nullopt;

    auto member = [&json](const char *key) -> const Json * {
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    const Json *startJson = member("start");
    const Json *endJson = member("end");
    const Json *pointsJson = member("points");
    const Json *colorJson = member("color");
    if (!startJson || !endJson || !pointsJson || !colorJson || !pointsJson->is_array()) return std::nullopt;
    const auto start = EditsJson::readPoint(*startJson);
    const auto end = EditsJson::readPoint(*endJson);
    const auto color = RGBAColor::fromJson(*colorJson);
    if (!start || !end || !color) return std::nullopt;

    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(pointsJson->size()));
    for (const Json &p : *pointsJson) {
        const auto point = EditsJson::readPoint(p);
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
    a.color = *color;
    a.strokeWidth = *strokeWidth;
    a.filled = *filled;
    a.opacity = *opacity;
    a.cornerRadius = *cornerRadius;
    a.text = *text;
    a.fontSize = *fontSize;
    a.bold = *bold;
    a.number = *number;
    a.blurStrength = *blurStrength;
    if (!EditsJson::readOptionalStyle(json, a)) return std::nullopt;
    return a;
}
