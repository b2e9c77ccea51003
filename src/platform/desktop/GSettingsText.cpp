#include "platform/desktop/GSettingsText.h"

namespace GSettingsText {

QString quoted(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString stringArray(const QStringList &items) {
    if (items.isEmpty()) return QStringLiteral("@as []");
    QStringList parts;
    for (const QString &item : items) parts << quoted(item);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QStringList> parseStringArray(const QString &input) {
    QString text = input.trimmed();
    if (text.startsWith(QLatin1String("@as"))) text = text.mid(3).trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']'))) return std::nullopt;
    QStringList items;
    qsizetype at = 1;
    const qsizetype end = text.size() - 1;
    auto skipSpaces = [&] {
        while (at < end && text.at(at).isSpace()) ++at;
    };
    skipSpaces();
    while (at < end) {
        const QChar quote = text.at(at);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) return std::nullopt;
        ++at;
        QString item;
        bool closed = false;
        while (at < end) {
            const QChar c = text.at(at++);
            if (c == QLatin1Char('\\')) {
                if (at >= end) return std::nullopt;
                item += text.at(at++);
            } else if (c == quote) {
                closed = true;
                break;
            } else {
                item += c;
            }
        }
        if (!closed) return std::nullopt;
        items << item;
        skipSpaces();
        if (at == end) break;
        if (text.at(at) != QLatin1Char(',')) return std::nullopt;
        ++at;
        skipSpaces();
        if (at == end) return std::nullopt;  // a trailing comma
    }
    return items;
}

}  // namespace GSettingsText
