#include "editor/model/EditorEdits.h"

#include "editor/model/EditsJson.h"
#include "editor/model/ExactCompare.h"
#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"

#include <QSet>

bool operator==(const EditorEdits &a, const EditorEdits &b) {
    return a.annotations == b.annotations && ExactCompare::equal(a.cropRect, b.cropRect) &&
           ExactCompare::equal(a.imageSize, b.imageSize);
}

Json EditorEdits::toJson() const {
    Json j = Json::object();
    Json list = Json::array();
    for (const Annotation &a : annotations) list.push_back(a.toJson());
    j["annotations"] = std::move(list);
    if (cropRect) j["cropRect"] = EditsJson::rectJson(*cropRect);
    j["imageSize"] = EditsJson::sizeJson(imageSize);
    return j;
}

std::optional<EditorEdits> EditorEdits::fromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    auto listIt = json.find("annotations");
    auto sizeIt = json.find("imageSize");
    if (listIt == json.end() || !listIt->is_array() || sizeIt == json.end()) return std::nullopt;

    EditorEdits edits;
    edits.annotations.reserve(static_cast<qsizetype>(listIt->size()));
    for (const Json &item : *listIt) {
        auto annotation = Annotation::fromJson(item);
        if (!annotation) return std::nullopt;
        edits.annotations.append(std::move(*annotation));
    }
    const auto crop = EditsJson::readOptional<QRectF>(json, "cropRect", EditsJson::readRect);
    const auto size = EditsJson::readSize(*sizeIt);
    if (!crop || !size) return std::nullopt;
    edits.cropRect = *crop;
    edits.imageSize = *size;
    makeAnnotationIdsUnique(edits.annotations);
    return edits;
}

std::optional<QByteArray> EditorEdits::encode() const {
    const auto text = JsonAdapters::dumpChecked(toJson());
    if (!text) return std::nullopt;
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

namespace {

// The size of a member of an annotation's JSON, checked before the
// annotation is built.
qsizetype memberSize(const Json &item, const char *key) {
    if (!item.is_object()) return 0;
    const auto it = item.find(key);
    if (it == item.end()) return 0;
    if (it->is_array()) return qsizetype(it->size());
    // UTF-8 bytes: at least as many as the UTF-16 units they make.
    if (it->is_string()) return qsizetype(it->get_ref<const std::string &>().size()) / 3;
    return 0;
}

// The bounds on a decoded document; the raw count of a stroke's points is
// checked before (a file within kMaxBytes holds at most about a million).
bool withinLimits(EditorEdits &edits) {
    using L = EditorEdits::Limits;
    if (edits.annotations.size() > L::kMaxAnnotations) return false;
    qsizetype total = 0;
    for (Annotation &a : edits.annotations) {
        if (a.text.size() > L::kMaxTextLength) return false;
        if (a.points.size() > 2) a.points = simplifiedStroke(a.points);
        if (a.points.size() > L::kMaxStrokePoints) return false;
        total += a.points.size();
    }
    return total <= L::kMaxDocumentPoints;
}

}  // namespace

std::optional<EditorEdits> EditorEdits::decode(const QByteArray &data, Refusal *refusal) {
    auto refuse = [refusal](Refusal why) -> std::optional<EditorEdits> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    if (refusal) *refusal = Refusal::none;
    if (data.size() > Limits::kMaxBytes) return refuse(Refusal::tooLarge);
    const Json json = BoundedJson::parse(data, Limits::kMaxDepth);
    if (json.is_discarded()) return refuse(Refusal::unreadable);
    if (const auto list = json.is_object() ? json.find("annotations") : json.end();
        list != json.end() && list->is_array()) {
        if (qsizetype(list->size()) > Limits::kMaxAnnotations) return refuse(Refusal::tooLarge);
        // A text far past the bound is refused before it is even converted.
        for (const Json &item : *list) {
            if (memberSize(item, "text") > Limits::kMaxTextLength) return refuse(Refusal::tooLarge);
        }
    }
    auto edits = fromJson(json);
    if (!edits) return refuse(Refusal::unreadable);
    if (!withinLimits(*edits)) return refuse(Refusal::tooLarge);
    return edits;
}

QList<QPointF> simplifiedStroke(const QList<QPointF> &points, double tolerance) {
    if (points.size() <= 2) return points;
    QList<QPointF> kept;
    kept.append(points.first());
    const double limit = tolerance * tolerance;
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF d = points[i] - kept.last();
        if (d.x() * d.x() + d.y() * d.y() >= limit) kept.append(points[i]);
    }
    kept.append(points.last());
    // Nothing merged: the list shared with the caller stays as it was.
    return kept.size() == points.size() ? points : kept;
}

int makeAnnotationIdsUnique(QList<Annotation> &annotations) {
    QSet<QUuid> seen;
    int replaced = 0;
    for (Annotation &a : annotations) {
        if (seen.contains(a.id)) {
            QUuid fresh;
            do fresh = QUuid::createUuid();
            while (seen.contains(fresh));
            a.id = fresh;
            ++replaced;
        }
        seen.insert(a.id);
    }
    return replaced;
}
