/*
 * Turns feed bytes into a version entry and orders dotted version numbers. parse() checks the
 * bytes in stages and uses parseVersion() on the version text, so an entry it returns has a
 * version that compareVersions() can read.
 */
#include "core/UpdateFeed.h"

#include "core/ServiceConfig.h"

#include "support/BoundedJson.h"

#include <QStringList>

namespace UpdateFeed {

std::optional<Entry> parse(const QByteArray &json, QString *problem) {
    // Writes the reason only on failure; after a success the caller's text is unchanged, which
    // UpdateManager::finishCheck() relies on.
    const auto fail = [problem](const char *why) -> std::optional<Entry> {
        if (problem) *problem = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (json.trimmed().isEmpty()) return fail("The update feed is empty.");
    // Size and nesting are checked before parsing, so an oversized or very deep text never reaches
    // the parser. The view below borrows json's bytes.
    if (json.size() > kMaxBytes) return fail("The update feed is too large.");
    const std::string_view text(json.constData(), static_cast<size_t>(json.size()));
    if (BoundedJson::nestingDepth(text, kMaxDepth) > kMaxDepth) return fail("The update feed is nested too deeply.");
    const Json document = BoundedJson::parse(text, kMaxDepth, kMaxBytes);
    if (document.is_discarded()) return fail("The update feed isn't valid JSON.");
    if (!document.is_object()) return fail("The update feed isn't a JSON object.");
    const auto version = document.find("version");
    if (version == document.end()) return fail("The update feed names no version.");
    if (!version->is_string()) return fail("The update feed's version isn't text.");
    Entry entry;
    entry.version = JsonAdapters::toQString(version->get_ref<const std::string &>());
    if (!parseVersion(entry.version)) return fail("The update feed's version isn't a version number.");
    // The page is optional: one that is missing, not text or not https is
    // dropped and the version still counts.
    if (const auto page = JsonAdapters::readString(document, "url")) {
        const QUrl url(*page, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) entry.url = url;
    }
    return entry;
}

std::optional<QList<int>> parseVersion(const QString &text) {
    const QStringList parts = text.split(u'.');
    if (parts.isEmpty() || parts.size() > 4) return std::nullopt;
    QList<int> numbers;
    for (const QString &part : parts) {
        // Nine digits at most keep each part within int (999999999). Empty text splits into one
        // empty part and is refused here too.
        if (part.isEmpty() || part.size() > 9) return std::nullopt;
        // toInt() alone would also accept a sign, as in "+1".
        for (const QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        numbers.append(part.toInt());
    }
    return numbers;
}

std::optional<int> compareVersions(const QString &a, const QString &b) {
    const auto va = parseVersion(a);
    const auto vb = parseVersion(b);
    if (!va || !vb) return std::nullopt;
    const qsizetype n = std::max(va->size(), vb->size());
    for (qsizetype i = 0; i < n; ++i) {
        // Parts compare as numbers from the left, so "1.10" is newer than "1.9": 1 equals 1, then
        // 10 > 9 returns 1.
        const int x = i < va->size() ? va->at(i) : 0;
        const int y = i < vb->size() ? vb->at(i) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool isAllowedFeedURL(const QUrl &url) {
    return ServiceConfig::isAllowedURL(url);
}

}  // namespace UpdateFeed
