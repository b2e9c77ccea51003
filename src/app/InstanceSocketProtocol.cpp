/*
 * Translates between InstanceRequest and the one-line JSON form used on the local socket. Writing
 * goes through InstanceWire's encoder, reading through Qt's JSON parser, and both take the kind's
 * spelling from kindText(), so the two directions cannot drift apart.
 */
#include "app/InstanceSocketProtocol.h"

#include "app/InstanceChannel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace InstanceSocketProtocol {

namespace {

std::string_view kindText(InstanceRequest::Kind kind) {
    switch (kind) {
        case InstanceRequest::Kind::reopen:
            return InstanceWire::kReopen;
        case InstanceRequest::Kind::openUrl:
            return InstanceWire::kOpenUrl;
        case InstanceRequest::Kind::runAction:
            return InstanceWire::kRunAction;
    }
    return {};
}

}  // namespace

QByteArray encode(const InstanceRequest &request) {
    return QByteArray::fromStdString(InstanceWire::encode(kindText(request.kind), request.value.toStdString()));
}

std::optional<InstanceRequest> decode(const QByteArray &line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    // Text that does not parse gives a null document, which is no object and is refused here too.
    if (!document.isObject()) return std::nullopt;
    const QJsonValue kind = document.object().value(QStringLiteral("kind"));
    const QJsonValue value = document.object().value(QStringLiteral("value"));
    // Both keys must be strings, even for a reopen, where encode() writes an empty value if none
    // is set. A value of 4096 UTF-16 units passes, one of 4097 does not.
    if (!kind.isString() || !value.isString() || value.toString().size() > InstanceChannel::kMaxValueLength)
        return std::nullopt;
    for (auto k : {InstanceRequest::Kind::reopen, InstanceRequest::Kind::openUrl, InstanceRequest::Kind::runAction}) {
        const std::string_view text = kindText(k);
        if (kind.toString() == QLatin1String(text.data(), qsizetype(text.size())))
            return InstanceRequest{k, value.toString()};
    }
    return std::nullopt;
}

qint64 maxLineLength() {
    // 4096 + 256 = 4352 bytes. The JSON around a reopen request's value, newline included, takes
    // 29 of the extra 256.
    return qint64(InstanceChannel::kMaxValueLength) + 256;
}

}  // namespace InstanceSocketProtocol
