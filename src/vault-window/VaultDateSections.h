#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <vector>

// Groups captures by when they were made, as the vault's list and grid show
// them: "Today", "Yesterday", "Previous 7 Days", "Previous 30 Days", then one
// section per month ("March" this year, "March 2025" before), in order of
// first occurrence. Days are calendar days in `zone`, so daylight-saving
// changes are respected. The clock is passed in, so tests and the midnight
// refresh decide what "now" is.
class VaultDateSections {
public:
    struct Section {
        QString title;
        std::vector<int> items;  // indexes into the dates given, in their order
    };

    explicit VaultDateSections(QLocale locale = QLocale(), QTimeZone zone = QTimeZone::systemTimeZone());

    // `dates` in display order (the store's, newest first).
    std::vector<Section> sections(const std::vector<QDateTime> &dates, const QDateTime &now);
    // The same from milliseconds since the epoch, which the window keeps per
    // record so that a keystroke reads no date objects.
    std::vector<Section> sectionsFromMsecs(const std::vector<qint64> &msecs, const QDateTime &now);

    // "3:07 PM" today, "Yesterday, 9:15 PM", else medium date and short time.
    QString formattedDate(const QDateTime &date, const QDateTime &now) const;

    // The first moment of the day after `now`'s day: when the sections and
    // date texts must be made again.
    QDateTime nextMidnight(const QDateTime &now) const;

    const QTimeZone &zone() const { return m_zone; }

private:
    QString monthTitle(const QDate &date, bool currentYear);

    QLocale m_locale;
    QTimeZone m_zone;
    // Month titles by year * 100 + month; whether the bare name or the name
    // with its year is used depends on the current year, so the cache is
    // dropped when that changes.
    QHash<int, QString> m_monthTitles;
    int m_titlesYear = 0;
};
