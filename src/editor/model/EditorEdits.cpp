#include "editor/model/EditorEdits.h"

#include "editor/model/EditsJson.h"
#include "editor/model/EditsText.h"
#include "editor/model/ExactCompare.h"
#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"

#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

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
    // Written straight from the edits: the same text as dumping toJson().
    const auto text = EditsText::write(*this);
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

std::optional<EditorEdits> EditorEdits::decode(const QByteArray &data, Refusal *refusal, bool *simplified) {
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
    const bool changed = fitStrokesToDrawnLimits(edits->annotations);
    if (simplified) *simplified = changed;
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

QList<QPointF> straightenedStroke(const QList<QPointF> &points, double tolerance) {
    const qsizetype n = points.size();
    if (n <= 2) return points;
    std::vector<bool> keep(size_t(n), false);
    keep.front() = keep.back() = true;
    // Spans still to look at, on a stack of our own: a stroke of 100,000
    // points would nest as deep.
    std::vector<std::pair<qsizetype, qsizetype>> spans{{0, n - 1}};
    const double limit = tolerance * tolerance;
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        if (last - first < 2) continue;
        const QPointF a = points[first], d = points[last] - a;
        const double length2 = d.x() * d.x() + d.y() * d.y();
        qsizetype farthest = -1;
        double most = limit;
        for (qsizetype i = first + 1; i < last; ++i) {
            const QPointF v = points[i] - a;
            double distance2;
            if (length2 > 0) {
                const double t = std::clamp((v.x() * d.x() + v.y() * d.y()) / length2, 0.0, 1.0);
                const QPointF off = v - t * d;
                distance2 = off.x() * off.x() + off.y() * off.y();
            } else {
                distance2 = v.x() * v.x() + v.y() * v.y();
            }
            if (distance2 > most) {
                most = distance2;
                farthest = i;
            }
        }
        if (farthest < 0) continue;
        keep[size_t(farthest)] = true;
        spans.emplace_back(first, farthest);
        spans.emplace_back(farthest, last);
    }
    QList<QPointF> kept;
    for (qsizetype i = 0; i < n; ++i) {
        if (keep[size_t(i)]) kept.append(points[i]);
    }
    return kept.size() == n ? points : kept;
}

bool fitStrokesToDrawnLimits(QList<Annotation> &annotations) {
    using L = EditorEdits::Limits;
    auto fit = [](QList<QPointF> &points, qsizetype most) {
        // A quarter point is below what a screen shows at 2x; doubled until
        // the stroke fits (at worst down to its two ends).
        for (double tolerance = 0.25; points.size() > most; tolerance *= 2) {
            points = straightenedStroke(points, tolerance);
        }
    };
    bool changed = false;
    qsizetype total = 0;
    for (Annotation &a : annotations) {
        if (a.points.size() > L::kMaxDrawnStrokePoints) {
            fit(a.points, L::kMaxDrawnStrokePoints);
            changed = true;
        }
        total += a.points.size();
    }
    if (total <= L::kMaxDrawnDocumentPoints) return changed;
    // Each long stroke gets a share of the document's bound in proportion
    // to its size.
    const double share = double(L::kMaxDrawnDocumentPoints) / double(total);
    for (Annotation &a : annotations) {
        if (a.points.size() <= 2) continue;
        fit(a.points, std::max<qsizetype>(2, qsizetype(double(a.points.size()) * share)));
    }
    return true;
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
