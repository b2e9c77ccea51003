/*
 * Sorts capture times into titled sections and words single dates, all in one locale and time
 * zone. Day limits are worked out once per call from the given now, as milliseconds, so that each
 * record costs a few integer comparisons. Only records older than 30 days need a month title,
 * which comes from a cache kept between calls for as long as the current year stays the same.
 * Sections hold indexes into the input, not the records.
 */
#include "vault-window/VaultDateSections.h"

VaultDateSections::VaultDateSections(QLocale locale, QTimeZone zone)
    : m_locale(std::move(locale)), m_zone(std::move(zone)) {}

QString VaultDateSections::monthTitle(const QDate &date, bool currentYear) {
    // March 2025 gives 202503, so the same month of two years never shares an entry.
    const int key = date.year() * 100 + date.month();
    const auto it = m_monthTitles.constFind(key);
    if (it != m_monthTitles.constEnd()) return *it;
    const QString title = currentYear ? m_locale.standaloneMonthName(date.month(), QLocale::LongFormat)
                                      : m_locale.toString(date, QStringLiteral("MMMM yyyy"));
    m_monthTitles.insert(key, title);
    return title;
}

std::vector<VaultDateSections::Section> VaultDateSections::sections(const std::vector<QDateTime> &dates,
                                                                    const QDateTime &now) {
    std::vector<qint64> msecs;
    msecs.reserve(dates.size());
    for (const QDateTime &date : dates) msecs.push_back(date.toMSecsSinceEpoch());
    return sectionsFromMsecs(msecs, now);
}

std::vector<VaultDateSections::Section> VaultDateSections::sectionsFromMsecs(const std::vector<qint64> &dates,
                                                                             const QDateTime &now) {
    std::vector<Section> out;
    if (dates.empty()) return out;
    const QDate day = now.toTimeZone(m_zone).date();
    const QDateTime today = day.startOfDay(m_zone);
    // Calendar days are subtracted before the start of day is taken, so a day of 23 or 25 hours
    // moves no limit. With now on 15 March of a non-leap year, the limits are 14 March, 8 March
    // and 13 February.
    const QDateTime yesterday = day.addDays(-1).startOfDay(m_zone);
    const QDateTime week = day.addDays(-7).startOfDay(m_zone);
    const QDateTime month = day.addDays(-30).startOfDay(m_zone);
    const QDateTime year = QDate(day.year(), 1, 1).startOfDay(m_zone);
    if (m_titlesYear != day.year()) {
        m_monthTitles.clear();
        m_titlesYear = day.year();
    }

    const qint64 todayMs = today.toMSecsSinceEpoch(), yesterdayMs = yesterday.toMSecsSinceEpoch();
    const qint64 weekMs = week.toMSecsSinceEpoch(), monthMs = month.toMSecsSinceEpoch();
    const qint64 yearMs = year.toMSecsSinceEpoch();

    // Store order is newest first, so consecutive records mostly share a
    // month: its bounds are kept and the time zone is asked once per month.
    qint64 monthStart = 0, monthEnd = 0;
    QString monthText;
    QHash<QString, int> sectionOf;
    int lastSection = -1;
    for (int i = 0; i < int(dates.size()); ++i) {
        const qint64 ms = dates[size_t(i)];
        QString title;
        // The tests run from newest to oldest, so each needs only its lower limit; a time in the
        // future counts as Today.
        if (ms >= todayMs) {
            title = QStringLiteral("Today");
        } else if (ms >= yesterdayMs) {
            title = QStringLiteral("Yesterday");
        } else if (ms >= weekMs) {
            title = QStringLiteral("Previous 7 Days");
        } else if (ms >= monthMs) {
            title = QStringLiteral("Previous 30 Days");
        } else {
            // An empty text means that no month has been worked out yet. The end is exclusive: the
            // first moment of April belongs to April.
            if (monthText.isEmpty() || ms < monthStart || ms >= monthEnd) {
                const QDate local = QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
                const QDate first(local.year(), local.month(), 1);
                monthStart = first.startOfDay(m_zone).toMSecsSinceEpoch();
                monthEnd = first.addMonths(1).startOfDay(m_zone).toMSecsSinceEpoch();
                // No upper limit for the year is needed, as anything from today on was taken by
                // the first branch.
                monthText = monthTitle(local, ms >= yearMs);
            }
            title = monthText;
        }
        // Neighbours mostly share a section: no lookup for them.
        if (lastSection >= 0 && out[size_t(lastSection)].title == title) {
            out[size_t(lastSection)].items.push_back(i);
            continue;
        }
        // An earlier section can come up again when the dates are out of order; the index joins
        // it, so no title appears twice.
        const auto it = sectionOf.constFind(title);
        if (it == sectionOf.constEnd()) {
            lastSection = int(out.size());
            sectionOf.insert(title, lastSection);
            out.push_back({title, {i}});
        } else {
            lastSection = *it;
            out[size_t(*it)].items.push_back(i);
        }
    }
    return out;
}

QString VaultDateSections::formattedDate(const QDateTime &date, const QDateTime &now) const {
    const QDate day = now.toTimeZone(m_zone).date();
    const QDateTime local = date.toTimeZone(m_zone);
    const QString time = m_locale.toString(local.time(), QStringLiteral("h:mm AP"));
    if (local.date() == day) return time;
    if (local.date() == day.addDays(-1)) return QStringLiteral("Yesterday, ") + time;
    return m_locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           m_locale.toString(local.time(), QLocale::ShortFormat);
}

QDateTime VaultDateSections::nextMidnight(const QDateTime &now) const {
    // Takes the first moment of the day rather than 00:00, which a daylight-saving change skips in
    // some zones.
    return now.toTimeZone(m_zone).date().addDays(1).startOfDay(m_zone);
}
