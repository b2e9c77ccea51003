#include "app/InstanceSocketProtocol.h"

#include "app/InstanceChannel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace InstanceSocketProtocol {

namespace {

QString kindText(InstanceRequest::Kind kind) {
    switch (kind) {
        case InstanceRequest::Kind::reopen:
            return QStringLiteral("reopen");
        case InstanceRequest::Kind::openUrl:
            return QStringLiteral("url");
        case InstanceRequest::Kind::runAction:
            return QStringLiteral("action");
    }
    return QString();
}

}  // namespace

QByteArray encode(const InstanceRequest &request) {
    QJsonObject object{{QStringLiteral("kind"), kindText(request.kind)}, {QStringLiteral("value"), request.value}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<InstanceRequest> decode(const QByteArray &line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isObject()) return std::nullopt;
    const QJsonValue kind = document.object().value(QStringLiteral("kind"));
    const QJsonValue value = document.object().value(QStringLiteral("value"));
    if (!kind.isString() || !value.isString() || value.toString().size() > InstanceChannel::kMaxValueLength)
        return std::nullopt;
    for (auto k : {InstanceRequest::Kind::reopen, InstanceRequest::Kind::openUrl, InstanceRequest::Kind::runAction}) {
        if (kind.toString() == kindText(k)) return InstanceRequest{k, value.toString()};
    }
    return std::nullopt;
}

qint64 maxLineLength() {
    return qint64(InstanceChannel::kMaxValueLength) + 256;
}

}  // namespace InstanceSocketProtocol
