#include "support/ResidentCodePages.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using ResidentCodePages::Range;
using ResidentCodePages::Segment;

namespace {

constexpr std::size_t kPage = 4096;

// Set by a static initialiser at load, kept in writable data.
const std::string t_initialised = std::string("set at ") + "load";

// Pages of [start, start + length) the process has mapped, from
// /proc/self/pagemap's present bit.
int presentPages(std::uintptr_t start, std::size_t length) {
    QFile map(QStringLiteral("/proc/self/pagemap"));
    if (!map.open(QIODevice::ReadOnly) || !map.seek(qint64(start / kPage * 8))) return -1;
    const QByteArray entries = map.read(qint64(length / kPage * 8));
    int present = 0;
    for (qsizetype i = 0; i + 8 <= entries.size(); i += 8) {
        quint64 entry = 0;
        memcpy(&entry, entries.constData() + i, 8);
        present += int(entry >> 63);
    }
    return present;
}

int presentPages(const std::vector<Range> &ranges) {
    int sum = 0;
    for (const Range &range : ranges) sum += presentPages(range.start, range.length);
    return sum;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Segment>)
Q_DECLARE_METATYPE(std::vector<Range>)

class TestResidentCodePages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whole pages of the read-only segments only: a page that a writable
    // segment shares (relocated data may sit there) is never given back.
    void readOnlyPagesOnly_data() {
        QTest::addColumn<std::vector<Segment>>("segments");
        QTest::addColumn<std::vector<Range>>("expected");
        const std::uintptr_t b = 0x7f0000000000;
        // The usual layout: headers and constants, code, relocated data, data.
        QTest::newRow("separate code") << std::vector<Segment>{{b, 0x20305c, false},
                                                               {b + 0x204060, 0x37e7e0, false},
                                                               {b + 0x583840, 0x2e100, true},
                                                               {b + 0x5b2940, 0xf2f8, true}}
                                       << std::vector<Range>{{b, 0x583000}};
        // Code and data on one page: that page stays.
        QTest::newRow("data shares the code's last page")
            << std::vector<Segment>{{b, 0x2800, false}, {b + 0x2800, 0x1000, true}} << std::vector<Range>{{b, 0x2000}};
        QTest::newRow("data shares the code's first page")
            << std::vector<Segment>{{b, 0x800, true}, {b + 0x800, 0x3000, false}}
            << std::vector<Range>{{b + 0x1000, 0x3000}};
        QTest::newRow("code within one shared page")
            << std::vector<Segment>{{b, 0x100, true}, {b + 0x100, 0x200, false}, {b + 0x300, 0x100, true}}
            << std::vector<Range>{};
        QTest::newRow("writable only") << std::vector<Segment>{{b, 0x5000, true}} << std::vector<Range>{};
        QTest::newRow("empty segment") << std::vector<Segment>{{b, 0, false}} << std::vector<Range>{};
        QTest::newRow("apart") << std::vector<Segment>{{b + 0x10, 0x1000, false}, {b + 0x9000, 0x10, false}}
                               << std::vector<Range>{{b, 0x2000}, {b + 0x9000, 0x1000}};
    }
    void readOnlyPagesOnly() {
        QFETCH(std::vector<Segment>, segments);
        QFETCH(std::vector<Range>, expected);
        QCOMPARE(ResidentCodePages::readOnlyRanges(segments, kPage), expected);
    }

    // The pages leave the page tables, and reading them again brings back
    // the file's bytes.
    void droppedPagesComeBackFromTheFile() {
        QTemporaryFile file;
        QVERIFY(file.open());
        QByteArray bytes(int(32 * kPage), Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / int(kPage));
        QCOMPARE(file.write(bytes), bytes.size());
        QVERIFY(file.flush());
        void *mapped = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, int(file.handle()), 0);
        QVERIFY(mapped != MAP_FAILED);
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        QCOMPARE(QByteArray(static_cast<const char *>(mapped), bytes.size()), bytes);
        QCOMPARE(presentPages(start, bytes.size()), 32);

        QCOMPARE(ResidentCodePages::dropPages({{start, 8 * kPage}, {start + 16 * kPage, 16 * kPage}}), 24 * kPage);
        QCOMPARE(presentPages(start, bytes.size()), 8);
        QCOMPARE(presentPages(start + 8 * kPage, 8 * kPage), 8);
        QCOMPARE(QByteArray(static_cast<const char *>(mapped), bytes.size()), bytes);
        munmap(mapped, bytes.size());
    }

    // In this very process: the code's pages leave the page tables, and what
    // start-up computed (static data, vtables) stays as it was; code runs on.
    void givesBackThisProgramsCodePages() {
        QCOMPARE(std::size_t(sysconf(_SC_PAGESIZE)), kPage);
        const std::vector<Segment> segments =
            ResidentCodePages::segmentsOf(reinterpret_cast<const void *>(&ResidentCodePages::release));
        QVERIFY(!segments.empty());
        QVERIFY(ResidentCodePages::segmentsOf(&kPage).size() == segments.size());
        const std::vector<Range> ranges = ResidentCodePages::readOnlyRanges(segments, kPage);
        QVERIFY(!ranges.empty());
        const int before = presentPages(ranges);
        QVERIFY2(before > 4, qPrintable(QString::number(before)));

        // What runs from here on is mapped again, with its neighbours.
        QVERIFY(ResidentCodePages::release() > 0);
        const int after = presentPages(ranges);
        QVERIFY2(after < before, qPrintable(QStringLiteral("%1 of %2 pages").arg(after).arg(before)));

        QCOMPARE(t_initialised, std::string("set at load"));
        QCOMPARE(metaObject()->className(), "TestResidentCodePages");
        QObject child(this);
        child.setObjectName(QStringLiteral("still runs"));
        QCOMPARE(findChild<QObject *>(QStringLiteral("still runs")), &child);
        QVERIFY(ResidentCodePages::release() > 0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_APPLESS_MAIN(TestResidentCodePages)
#include "tst_resident_code_pages.moc"
