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

std::optional<EditorEdits> EditorEdits::decode(const QByteArray &data) {
    const Json json = BoundedJson::parse(data);
    if (json.is_discarded()) return std::nullopt;
    return fromJson(json);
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
