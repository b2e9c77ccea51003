// The `quibra` front reads its command line and writes its request without
// Qt; the full start and the running instance use Qt's parser and reader.
// Both sides must agree: whatever the front forwards, the full parser would
// have forwarded too, byte for byte the same request, and the instance reads
// it back; the front looks for the socket where the instance listens.
#include "app/CommandLine.h"
#include "app/InstanceSocketPath.h"
#include "app/InstanceSocketProtocol.h"
#include "app/InstanceWire.h"
#include "app/LaunchArguments.h"
#include "support/AppPaths.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

// The front's reading of `arguments` (without the program name).
LaunchArguments::Decision frontReading(const QStringList &arguments) {
    std::vector<QByteArray> bytes{QByteArrayLiteral("quibra")};
    for (const QString &argument : arguments) bytes.push_back(argument.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &b : bytes) argv.push_back(b.constData());
    return LaunchArguments::read(int(argv.size()), argv.data());
}

// Fails the test when the front decides something the full parser doesn't.
void requireAgreement(const QStringList &arguments) {
    const LaunchArguments::Decision front = frontReading(arguments);
    const CommandLine full = parseCommandLine(arguments);
    const QString shown = arguments.join(QLatin1Char(' '));
    switch (front.kind) {
        case LaunchArguments::Decision::Kind::help:
            QVERIFY2(full.mode == CommandLine::Mode::help, qPrintable(shown));
            return;
        case LaunchArguments::Decision::Kind::version:
            QVERIFY2(full.mode == CommandLine::Mode::version, qPrintable(shown));
            return;
        case LaunchArguments::Decision::Kind::undecided:
            return;
        case LaunchArguments::Decision::Kind::forward:
            break;
    }
    QVERIFY2(full.mode == CommandLine::Mode::run, qPrintable(shown + " : " + full.error));
    QCOMPARE(InstanceWire::encode(front.requestKind, front.value),
             InstanceSocketProtocol::encode(full.request).toStdString());
}

// The encoding the instance's side used before the front had its own: Qt's
// compact JSON.
QByteArray qtEncoding(const QString &kind, const QString &value) {
    const QJsonObject object{{QStringLiteral("kind"), kind}, {QStringLiteral("value"), value}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

class TestLaunchArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frontDecidesAsTheFullParser_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");  // LaunchArguments::Decision::Kind
        using K = LaunchArguments::Decision::Kind;
        const QString longest = "quibra://auth?token=" + QString(LaunchArguments::kMaxValueLength - 20, 'a');
        const QList<std::pair<const char *, std::pair<QStringList, K>>> rows = {
            {"nothing reopens", {{}, K::forward}},
            {"sign-in link", {{"quibra://auth?token=" + QString(64, 'a')}, K::forward}},
            {"upper-case scheme", {{"QUIBRA://auth?token=ab"}, K::forward}},
            {"escapes", {{"quibra://auth?token=a%20b#x"}, K::forward}},
            {"action", {{"--action", "area-snip"}, K::forward}},
            {"action=", {{"--action=capture-vault"}, K::forward}},
            {"help wins", {{"--action", "area-snip", "--help"}, K::help}},
            {"version", {{"-v"}, K::version}},
            {"link at the limit", {{longest}, K::forward}},
            // Left to the full start, which says what is wrong or decides.
            {"over-long link", {{longest + "a"}, K::undecided}},
            {"unknown action", {{"--action", "rm"}, K::undecided}},
            {"missing action", {{"--action"}, K::undecided}},
            {"empty action", {{"--action="}, K::undecided}},
            {"two requests", {{"--action", "full-snip", "quibra://auth"}, K::undecided}},
            {"Qt's options", {{"-platform", "xcb"}, K::undecided}},
            {"web link", {{"https://example.com"}, K::undecided}},
            {"bad escape", {{"quibra://auth?token=%zz"}, K::undecided}},
            {"port", {{"quibra://auth:99/x"}, K::undecided}},
            {"user", {{"quibra://me@auth/x"}, K::undecided}},
            {"address literal", {{"quibra://[::1]/x"}, K::undecided}},
            {"space", {{"quibra://auth?token=a b"}, K::undecided}},
            {"two fragments", {{"quibra://auth#a#b"}, K::undecided}},
            {"not ASCII", {{QStringLiteral("quibra://auth?n=\u00e9")}, K::undecided}},
        };
        for (const auto &[name, row] : rows) QTest::newRow(name) << row.first << int(row.second);
    }
    void frontDecidesAsTheFullParser() {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QCOMPARE(int(frontReading(arguments).kind), kind);
        requireAgreement(arguments);
    }

    // Links built from the characters that make URLs tricky: whatever the
    // front forwards, the full parser takes as the same request.
    void frontNeverForwardsWhatTheFullParserRefuses() {
        static const QString pieces[] = {"quibra:", "quibra://", "QuIbRa:", "auth", "a.b", "..", "1.2.3.4", "-",
                                         "_",       "~",         ":",       "@",    "/",   "?",  "#",       "%",
                                         "%4",      "%41",       "[",       "]",    "!",   "'",  "=",       "&",
                                         "+",       ";",         ",",       "*",    "$",   "(",  "9",       "x"};
        QRandomGenerator random(44);
        int forwarded = 0;
        for (int i = 0; i < 20000; ++i) {
            QString link = i % 2 ? QStringLiteral("quibra:") : QString();
            const int count = int(random.bounded(1, 8));
            for (int p = 0; p < count; ++p) link += pieces[random.bounded(int(std::size(pieces)))];
            requireAgreement({link});
            if (QTest::currentTestFailed()) return;
            forwarded += frontReading({link}).kind == LaunchArguments::Decision::Kind::forward ? 1 : 0;
        }
        // The generator reaches links the front takes, not only refusals.
        QVERIFY(forwarded > 1000);
    }

    void requestBytesAreTheInstancesOwn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("reopen") << "reopen"
                                << "";
        QTest::newRow("action") << "action"
                                << "full-snip";
        QTest::newRow("link") << "url"
                              << "quibra://auth?token=a%20b&x=y/z";
        QTest::newRow("quotes and backslashes") << "url"
                                                << "quibra://a\"b\\c";
        QTest::newRow("control characters") << "url" << QString::fromUtf8("a\b\f\n\r\t\x01\x1f\x7f");
        QTest::newRow("not ASCII") << "url" << QStringLiteral("quibra://\u00e9\u4e2d\U0001F600");
    }
    void requestBytesAreTheInstancesOwn() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        const std::string line = InstanceWire::encode(kind.toStdString(), value.toStdString());
        QCOMPARE(QByteArray::fromStdString(line), qtEncoding(kind, value));
        const auto read = InstanceSocketProtocol::decode(QByteArray::fromStdString(line));
        QVERIFY(read);
        QCOMPARE(read->value, value);
    }

    void answerIsAcceptedOnlyWhenOk() {
        QVERIFY(InstanceWire::isAccepted("ok\n"));
        QVERIFY(InstanceWire::isAccepted(" ok \r\nerror\n"));
        QVERIFY(!InstanceWire::isAccepted("error\n"));
        QVERIFY(!InstanceWire::isAccepted("okay\n"));
        QVERIFY(!InstanceWire::isAccepted(""));
    }

    // Where the instance listens: its private runtime folder, or the cache
    // folder when there is no usable runtime folder.
    void socketPathIsWhereTheInstanceListens_data() {
        QTest::addColumn<QString>("runtime");  // relative to a temporary folder; "-" unset
        QTest::newRow("runtime folder") << "run";
        QTest::newRow("no runtime folder") << "-";
        QTest::newRow("relative runtime folder") << "relative";
        QTest::newRow("runtime folder that doesn't exist") << "missing";
    }
    void socketPathIsWhereTheInstanceListens() {
        QFETCH(QString, runtime);
        QTemporaryDir dir;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        // A runtime folder is the user's own with mode 0700, or not used.
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (runtime == QLatin1String("-"))
            qunsetenv("XDG_RUNTIME_DIR");
        else if (runtime == QLatin1String("relative"))
            qputenv("XDG_RUNTIME_DIR", "run");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(runtime)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        // The instance makes its folder; the front finds the socket in it.
        const QString folder = AppPaths::privateTempDir();
        const std::string path = instanceSocketPath();
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CACHE_HOME", savedCache);
        QCOMPARE(QDir::cleanPath(QString::fromStdString(path)),
                 QDir(folder).filePath(QLatin1String(InstanceWire::kFileName)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestLaunchArguments)
#include "tst_launch_arguments.moc"
