/*
 * Checks how capture history records become JSON and are read back, from a single record up to a
 * whole index with damage in it. Records built by fullVideo() or read from fixtures go through
 * encode() and decode(), and the tests look at what survived and at the isArray, truncated,
 * skipped and duplicates results. The fast reader and writer are compared with the general JSON
 * library by giving both the same input. The table-driven tests at the end cover text derived from
 * a record: its detail line and whether its title is generic.
 */
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryIndexReader.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"
#include "testing/ProcessMemory.h"

#include <QFile>
#include <QTest>

namespace {

// The name is appended to the vault fixture directory, so one starting with "../" reaches fixtures
// outside it, as the NaN test does. A file that can't be opened ends the run through qFatal();
// returning empty bytes instead would look to decode() like an ordinary unreadable document.
QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(QUIBRA_FIXTURES_DIR "/vault/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return file.readAll();
}

// Fills in the optional fields and sets both flags, so a value lost in a round trip has something
// to differ from. The id and path are the same on each call: a test that puts several of these in
// one index must change both, or decode() counts the later ones as duplicates.
CaptureHistoryRecord fullVideo() {
    CaptureHistoryRecord r;
    r.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    r.kind = CaptureHistoryKind::video;
    r.title = QStringLiteral("Démo \"quoted\" ✓");
    r.caption = QStringLiteral("line\nbreak");
    r.filePath = QStringLiteral("/home/u/Videos/Quibra/rec.mp4");
    r.createdAt = QDateTime::fromMSecsSinceEpoch(1741356309123, Qt::UTC);
    r.width = 1920;
    r.height = 1080;
    r.duration = 125;
    r.resolution = QStringLiteral("1080p");
    r.fps = 60;
    r.remoteURL = QStringLiteral("https://example.test/v/abc");
    r.originalPath = QStringLiteral("/x/Original/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.png");
    r.ocrText = QStringLiteral("text");
    r.titleIsAuto = true;
    r.captionIsAuto = true;
    return r;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot without the suffix then runs once per row, fetching the columns by name with
// QFETCH. Q_OBJECT in a .cpp file is why the .moc file is included at the bottom.
class TestCaptureHistoryRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesSixteenKeysInFieldOrderAndRoundTrips() {
        const CaptureHistoryRecord r = fullVideo();
        const Json json = r.toJson();
        // Collecting the keys by iteration pins their order as well as their names: a container
        // that sorted its keys would put "caption" first and fail.
        std::vector<std::string> keys;
        for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
        const std::vector<std::string> expected{"id",           "kind",       "title",       "caption",
                                                "filePath",     "createdAt",  "width",       "height",
                                                "duration",     "resolution", "fps",         "remoteURL",
                                                "originalPath", "ocrText",    "titleIsAuto", "captionIsAuto"};
        QCOMPARE(keys, expected);
        // The id was parsed from lower case, so this fixes the written form as upper case without
        // braces, which is not what QUuid::toString() gives by default.
        QCOMPARE(json["id"].get<std::string>(), std::string("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
        // 2025-03-07 14:05:09.123 UTC counted from 2001-01-01.
        QCOMPARE(json["createdAt"].get<double>(), 763049109.123);
        // createdAt is a floating-point number, but sizes have to stay integers: decode() counts a
        // fractional width as a broken element.
        QVERIFY(json["width"].is_number_integer());

        // Going through dump() and parse() puts the values through their text form, so the
        // milliseconds in createdAt have to survive being printed and read again.
        const auto back = CaptureHistoryRecord::fromJson(Json::parse(json.dump()));
        QVERIFY(back);
        QVERIFY(*back == r);
    }

    // Seven of the sixteen keys belong to optional fields, five texts and two numbers, which
    // leaves nine. An empty optional is left out of the object rather than written as null, and
    // reading the object gives an empty optional again. The two flags are plain values, so their
    // keys stay.
    void recordWithoutOptionalsHasNineKeys() {
        CaptureHistoryRecord r = fullVideo();
        // One reset each: a chained assignment copies the empty optionals
        // into each other, which gcc 12 reports as a read of uninitialised
        // memory (a false positive that -Werror would turn into an error).
        for (std::optional<QString> *text : {&r.caption, &r.resolution, &r.remoteURL, &r.originalPath, &r.ocrText}) {
            text->reset();
        }
        r.duration.reset();
        r.fps.reset();
        const Json json = r.toJson();
        QCOMPARE(json.size(), size_t(9));
        QVERIFY(!json.contains("caption") && !json.contains("duration"));
        const auto back = CaptureHistoryRecord::fromJson(json);
        QVERIFY(back && *back == r);
    }

    void legacyIndexReadsFlagsAsFalse() {
        const auto decoded = CaptureHistoryIndex::decode(fixture("index_legacy.json"));
        QVERIFY(decoded.isComplete());
        QCOMPARE(decoded.records.size(), size_t(1));
        QCOMPARE(decoded.records[0].titleIsAuto, false);
        QCOMPARE(decoded.records[0].captionIsAuto, false);
        QCOMPARE(decoded.records[0].detailText(), QStringLiteral("1440x900"));
    }

    // One element of every broken kind: the good ones survive in order, the
    // rest are counted, never silently dropped.
    void damagedElementsAreSkippedOneByOne() {
        const auto decoded = CaptureHistoryIndex::decode(fixture("index_damaged.json"));
        QVERIFY(decoded.isArray);
        QVERIFY(!decoded.truncated);
        QCOMPARE(decoded.records.size(), size_t(2));
        QCOMPARE(decoded.records[0].title, QStringLiteral("rec.mp4"));  // unknown keys ignored, null caption absent
        QVERIFY(!decoded.records[0].caption);
        QCOMPARE(decoded.records[0].duration, std::optional<int64_t>(125));
        QCOMPARE(decoded.records[1].ocrText, std::optional<QString>(QStringLiteral("hello")));
        QVERIFY(decoded.records[1].titleIsAuto);
        // unknown kind, string date, bad id, fractional width, non-object, flag of wrong type
        QCOMPARE(decoded.skipped, 6);
        // A duplicate is counted apart from the skipped elements, because it could be read but its
        // id or path was already taken. Two kept, six skipped and two duplicates account for ten
        // elements.
        QCOMPARE(decoded.duplicates, 2);  // same id, same path
        QVERIFY(!decoded.isComplete());
    }

    void truncatedIndexKeepsCompleteElements() {
        const auto decoded = CaptureHistoryIndex::decode(fixture("index_truncated.json"));
        // A cut-off array is still an array: isArray and truncated are both true, and the elements
        // that ended before the cut are kept.
        QVERIFY(decoded.isArray);
        QVERIFY(decoded.truncated);
        QCOMPARE(decoded.records.size(), size_t(2));
        QCOMPARE(decoded.records[1].title, QStringLiteral("Second"));
    }

    // A syntax error inside one element (NaN is not JSON) costs that element
    // only: reading resumes at the next one.
    void salvageResumesAfterABadElement() {
        const auto decoded = CaptureHistoryIndex::decode(fixture("../fuzz/fuzz_vault_index/nan-first-record.json"));
        QVERIFY(decoded.isArray);
        QVERIFY(!decoded.truncated);
        QCOMPARE(decoded.skipped, 1);
        QCOMPARE(decoded.records.size(), size_t(1));
        QCOMPARE(decoded.records[0].title, QStringLiteral("Second"));
    }

    // Nesting far past any record used to overflow the stack in the general
    // parser; now the deep element is skipped (the store keeps a copy of the
    // file aside) and the elements around it still read.
    void deeplyNestedElementIsSkipped() {
        const QByteArray deep = "{\"a\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + ",\"b\":0}";
        // Taking the outer brackets off the one-record legacy array leaves the bare object, ready
        // to be put into other arrays. trimmed() has to come first, otherwise a newline at the end
        // of the file would be cut off in place of the closing bracket.
        const QByteArray record = fixture("index_legacy.json").trimmed().mid(1).chopped(1);
        // The deep element stands alone, then before a good record, then after one in an array
        // that is not closed, so the good record has to survive on either side of it.
        for (const QByteArray &bytes : {"[" + deep + "]", "[" + deep + "," + record + "]", "[" + record + "," + deep}) {
            const auto decoded = CaptureHistoryIndex::decode(bytes);
            QVERIFY(decoded.isArray);
            QVERIFY(!decoded.isComplete());
            QCOMPARE(decoded.records.size(), size_t(bytes.contains(record) ? 1 : 0));
        }
        // A record whose unknown member reaches exactly the bound still reads,
        // through both readers; one level more and it is skipped.
        const auto nested = [&record](int depth) {
            // chopped(1) drops the record's closing brace so that one more member fits in. The
            // array is level 1 and the record level 2, so depth - 2 brackets reach the wanted
            // depth: nested(5) adds three, and 1 + 1 + 3 = 5.
            return "[" + record.chopped(1) + ",\"x\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}]";
        };
        QCOMPARE(CaptureHistoryIndex::decode(nested(BoundedJson::kMaxDepth)).records.size(), size_t(1));
        QCOMPARE(CaptureHistoryIndex::decodeWithGeneralParser(nested(BoundedJson::kMaxDepth)).records.size(),
                 size_t(1));
        QCOMPARE(CaptureHistoryIndex::decode(nested(BoundedJson::kMaxDepth + 1)).skipped, 1);
    }

    // 20 MB of "[" once took two full parses and 1.3 GB; the file is now
    // scanned once without building anything.
    void openBracketsCostNoMemory() {
        // Read before the input is built, so the 20 MB of brackets count towards the growth as
        // well. The 200 MB limit leaves room for them, but not for a value per bracket: 20,971,520
        // values of even 16 bytes would take 320 MB.
        const qint64 before = ProcessMemory::peakResidentBytes();
        const QByteArray bytes(20 << 20, '[');
        const auto decoded = CaptureHistoryIndex::decode(bytes);
        QVERIFY(decoded.isArray && decoded.truncated && decoded.records.empty());
        QVERIFY2(
            ProcessMemory::peakResidentBytes() - before < (200 << 20),
            qPrintable(QStringLiteral("peak grew by %1 MB").arg((ProcessMemory::peakResidentBytes() - before) >> 20)));
    }

    void unreadableDocuments_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The length is passed because the first byte is zero: without it QByteArray would stop
        // there, and this row would repeat the empty one.
        QTest::newRow("garbage") << QByteArray("\x00\xff{not json", 11);
        // Brackets further inside do not count, whether in an object as here or in a string as in
        // the next row: the top-level value itself has to be the array.
        QTest::newRow("object") << QByteArray("{\"records\":[]}");
        QTest::newRow("string") << QByteArray("\"[]\"");
    }
    void unreadableDocuments() {
        QFETCH(QByteArray, bytes);
        const auto decoded = CaptureHistoryIndex::decode(bytes);
        // An empty record list alone could also mean an empty history; isArray and isComplete()
        // are what tell an unreadable document apart.
        QVERIFY(!decoded.isArray);
        QVERIFY(decoded.records.empty());
        QVERIFY(!decoded.isComplete());
    }

    void indexIsCompactArrayThatRoundTrips() {
        // Both records start with the same id and path. The second gets a new id but keeps the
        // path at first, which shows that the path alone is enough to make a duplicate.
        std::vector<CaptureHistoryRecord> records{fullVideo(), fullVideo()};
        records[1].id = QUuid::createUuid();
        records[1].kind = CaptureHistoryKind::scrollSnip;
        const auto bytes = CaptureHistoryIndex::encode(records);
        QVERIFY(bytes);
        QVERIFY(bytes->startsWith("[{\"id\":"));
        // Compact output is recognised by the missing indentation and the missing space after a
        // colon. This relies on the sample texts not containing ": " themselves.
        QVERIFY(!bytes->contains(": ") && !bytes->contains("\n  "));
        const auto decoded = CaptureHistoryIndex::decode(*bytes);
        QVERIFY(decoded.isComplete() == false);  // same path twice: the second is a duplicate
        QCOMPARE(decoded.duplicates, 1);
        records[1].filePath = QStringLiteral("/other.png");
        const auto again = CaptureHistoryIndex::decode(*CaptureHistoryIndex::encode(records));
        QVERIFY(again.isComplete());
        QVERIFY(again.records == records);
    }

    // The fast writer and reader must agree with the JSON library exactly.
    void fastWriterMatchesLibrary() {
        std::vector<CaptureHistoryRecord> records;
        const QStringList texts = {QStringLiteral("plain"), QStringLiteral("quote \" back\\slash /"),
                                   QStringLiteral("ctl \b\f\n\r\t \x01\x1f \x7f"), QStringLiteral("é ✓ 😀 日本"),
                                   QString()};
        // Each text is used once as a title and once as recognised text: record i takes texts[i]
        // and the one after it, and the last record wraps round to texts[0].
        for (int i = 0; i < texts.size(); ++i) {
            CaptureHistoryRecord r = fullVideo();
            r.id = QUuid::createUuid();
            r.filePath = QStringLiteral("/p/%1").arg(i);
            r.title = texts[i];
            r.ocrText = texts[(i + 1) % texts.size()];
            // 978307200000 is 2001-01-01 in Unix milliseconds, the zero point of createdAt. Record
            // 0 lies 5 seconds before it and becomes negative; record 1 gives 1234567 - 5000 =
            // 1229567 ms, or 1229.567. Sign and fraction are both covered.
            r.createdAt = QDateTime::fromMSecsSinceEpoch(978307200000LL + i * 1234567LL - 5000, Qt::UTC);
            r.width = -i;
            // Records 1 and 3 carry the largest 64-bit value, which a detour through double would
            // round; the others leave the duration out.
            r.duration = i % 2 ? std::optional<int64_t>(INT64_MAX) : std::nullopt;
            records.push_back(r);
        }
        const auto fast = CaptureHistoryIndex::encode(records);
        const auto library = CaptureHistoryIndex::encodeWithGeneralWriter(records);
        QVERIFY(fast && library);
        // The bytes themselves are compared, so escapes and number formatting have to match too,
        // not just the decoded values.
        QCOMPARE(*fast, *library);
        QVERIFY(CaptureHistoryIndex::decode(*fast).records == records);
    }

    void fastReaderMatchesLibrary_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Tells whether CaptureHistoryIndexReader::read() returns a value. False does not mean
        // that nothing can be decoded: the truncated fixture is false here, yet decode() still
        // recovers two records from it.
        QTest::addColumn<bool>("fastReaderTakesIt");
        // An object left open after its filePath, comma included; the rows add the remaining
        // members and the closing brace.
        const QByteArray head =
            "{\"id\":\"6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B\",\"kind\":\"screenshot\",\"title\":\"T\",\"filePath\":\"/"
            "a\",";
        QTest::newRow("legacy fixture") << fixture("index_legacy.json") << true;
        // Broken elements are no reason for the fast reader to give up, unlike a document that is
        // cut short, as in the next row.
        QTest::newRow("damaged fixture") << fixture("index_damaged.json") << true;
        QTest::newRow("truncated fixture") << fixture("index_truncated.json") << false;
        QTest::newRow("empty array") << QByteArray(" [ ] ") << true;
        QTest::newRow("escapes")
            << "[" + head +
                   "\"createdAt\":1,\"width\":1,\"height\":2,\"ocrText\":\"a\\n\\\"\\u00e9\\ud83d\\ude00\\/\"}]"
            << true;
        QTest::newRow("lone surrogate") << "[" + head +
                                               "\"createdAt\":1,\"width\":1,\"height\":2,\"ocrText\":\"\\ud83d\"}]"
                                        << false;
        QTest::newRow("raw control character")
            << "[" + head + "\"createdAt\":1,\"width\":1,\"height\":2,\"ocrText\":\"a\tb\"}]" << false;
        // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte.
        QTest::newRow("invalid utf-8") << "[" + head +
                                              "\"createdAt\":1,\"width\":1,\"height\":2,\"ocrText\":\"\xc3\x28\"}]"
                                       << false;
        // Valid JSON spellings that are easy to misread: -1.5e2 is -150, -0 is a zero with a sign,
        // and 1e3 is 1000 without being written as a plain integer.
        QTest::newRow("number forms") << "[" + head +
                                             "\"createdAt\":-1.5e2,\"width\":-0,\"height\":2,\"duration\":1e3}]"
                                      << true;
        QTest::newRow("float width") << "[" + head + "\"createdAt\":1,\"width\":1.0,\"height\":2}]" << true;
        // This is 2^64, one more than an unsigned 64-bit integer can hold. The fast reader still
        // takes the document, and its verdict on the record has to equal the library's.
        QTest::newRow("huge width") << "[" + head + "\"createdAt\":1,\"width\":18446744073709551616,\"height\":2}]"
                                    << true;
        QTest::newRow("repeated key") << "[" + head + "\"createdAt\":1,\"width\":1,\"width\":2,\"height\":2}]" << false;
        QTest::newRow("nested unknown")
            << "[" + head + "\"createdAt\":1,\"width\":1,\"height\":2,\"x\":{\"a\":[1,{\"b\":null}],\"c\":true}}]"
            << true;
        QTest::newRow("nulls") << "[" + head +
                                      "\"createdAt\":1,\"width\":1,\"height\":2,\"caption\":null,\"titleIsAuto\":null}]"
                               << true;
        QTest::newRow("leading zero") << "[" + head + "\"createdAt\":01,\"width\":1,\"height\":2}]" << false;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[]") << false;
        QTest::newRow("trailing garbage") << QByteArray("[] x") << false;
        QTest::newRow("trailing comma") << QByteArray("[{},]") << false;
    }
    void fastReaderMatchesLibrary() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fastReaderTakesIt);
        // Checked apart from the results: if read() began to refuse input it should handle,
        // decode() could still be right and the change would go unnoticed.
        QCOMPARE(CaptureHistoryIndexReader::read(bytes).has_value(), fastReaderTakesIt);
        const auto fast = CaptureHistoryIndex::decode(bytes);
        const auto library = CaptureHistoryIndex::decodeWithGeneralParser(bytes);
        QCOMPARE(fast.isArray, library.isArray);
        QCOMPARE(fast.truncated, library.truncated);
        QCOMPARE(fast.skipped, library.skipped);
        QCOMPARE(fast.duplicates, library.duplicates);
        QVERIFY(fast.records == library.records);
    }

    void detailText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<qint64>("duration");  // -1: absent
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<qint64>("fps");  // -1: absent
        QTest::addColumn<QString>("expected");
        const int still = int(CaptureHistoryKind::screenshot), video = int(CaptureHistoryKind::video);
        QTest::newRow("still") << still << 1440LL << 900LL << -1LL << QString() << -1LL << "1440x900";
        // 125 seconds are 2 * 60 + 5, hence "2m 5s". The 0 by 0 size of the video rows does not
        // appear in their text.
        QTest::newRow("full") << video << 0LL << 0LL << 125LL << "1080p" << 60LL
                              << QStringLiteral("1080p \u00B7 60 fps \u00B7 2m 5s");
        // Without a frame rate the resolution is left out too, although it is set, and only the
        // duration remains. Minutes are written even when they are zero.
        QTest::newRow("no fps") << video << 0LL << 0LL << 59LL << "1080p" << -1LL << "0m 59s";
        QTest::newRow("nothing") << video << 0LL << 0LL << -1LL << QString() << -1LL << "Video";
    }
    void detailText() {
        QFETCH(int, kind);
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(qint64, duration);
        QFETCH(QString, resolution);
        QFETCH(qint64, fps);
        QFETCH(QString, expected);
        CaptureHistoryRecord r;
        r.kind = CaptureHistoryKind(kind);
        r.width = width;
        r.height = height;
        if (duration >= 0) r.duration = duration;
        // A null string stands for an absent resolution, as -1 does for the numbers.
        if (!resolution.isNull()) r.resolution = resolution;
        if (fps >= 0) r.fps = fps;
        QCOMPARE(r.detailText(), expected);
    }

    void genericTitles_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("generic");
        // A video's generic title is the last part of filePath, which is /v/rec.mp4 for these
        // rows; the stem without its extension does not count. The other kinds are matched against
        // their own name, case included, so "Screenshot" is not generic on a scroll snip.
        QTest::newRow("video file name") << int(CaptureHistoryKind::video) << "rec.mp4" << true;
        QTest::newRow("video stem") << int(CaptureHistoryKind::video) << "rec" << false;
        QTest::newRow("screenshot") << int(CaptureHistoryKind::screenshot) << "Screenshot" << true;
        QTest::newRow("lower case") << int(CaptureHistoryKind::screenshot) << "screenshot" << false;
        QTest::newRow("scroll snip") << int(CaptureHistoryKind::scrollSnip) << "Scroll Snip" << true;
        QTest::newRow("other kind's") << int(CaptureHistoryKind::scrollSnip) << "Screenshot" << false;
    }
    void genericTitles() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(bool, generic);
        CaptureHistoryRecord r;
        r.kind = CaptureHistoryKind(kind);
        r.title = title;
        r.filePath = QStringLiteral("/v/rec.mp4");
        QCOMPARE(r.hasGenericTitle(), generic);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestCaptureHistoryRecord)
#include "tst_capture_history_record.moc"
