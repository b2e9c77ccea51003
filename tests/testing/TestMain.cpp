/*
 * Keeps a table from test name to entry function, filled while static objects are initialised and
 * read once main() runs. The first argument picks an entry, which is then called with an argument
 * list rebuilt around its name. That entry calls back into watchMainThreadIfAsked(), which must
 * come after the application object is created, because it returns null without one.
 */
#include "testing/TestMain.h"

#include "support/MainThreadWatchdog.h"
#include "support/StallLogFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace quibra::testing {
namespace {

// A function-local static is created on first use, so the map exists whichever source's static
// initialiser registers first.
std::map<QByteArray, TestEntry> &registeredTests() {
    static std::map<QByteArray, TestEntry> tests;
    return tests;
}

void listRegisteredTests(FILE *out) {
    std::fprintf(out, "Tests in this program:\n");
    for (const auto &[name, entry] : registeredTests()) std::fprintf(out, "  %s\n", name.constData());
}

}  // namespace

// Without a slash lastIndexOf() gives -1, so the whole string is kept. The cut is at the first
// dot: "ui/tst_a.b.cpp" gives "tst_a".
QByteArray testNameOfSource(const char *sourceFile) {
    QByteArray name(sourceFile);
    name = name.mid(name.lastIndexOf('/') + 1);
    const qsizetype dot = name.indexOf('.');
    return dot < 0 ? name : name.left(dot);
}

std::unique_ptr<QObject> watchMainThreadIfAsked() {
    if (qgetenv("QUIBRA_STALL_WATCHDOG") != "1" || !QCoreApplication::instance()) return nullptr;
    return std::make_unique<MainThreadWatchdog>(
        [file = StallLogFile::pathFromEnvironment()](const MainThreadWatchdog::Stall &stall) {
            const QString heading =
                QStringLiteral("%1::%2 %3")
                    .arg(QCoreApplication::applicationName(), QString::fromLatin1(QTest::currentTestFunction()))
                    .arg(QCoreApplication::applicationPid());
            // The log file comes first; stderr gets the stall only when append() returns false.
            if (!StallLogFile::append(file, heading, stall))
                std::fprintf(stderr, "%s: %s\n", qPrintable(heading), qPrintable(MainThreadWatchdog::logText(stall)));
        },
        MainThreadWatchdog::thresholdHere());
}

bool registerTestEntry(const char *sourceFile, TestEntry entry) {
    const QByteArray name = testNameOfSource(sourceFile);
    if (!registeredTests().emplace(name, entry).second) {
        // Two sources of one program share a base name: the second would be
        // unreachable.
        std::fprintf(stderr, "Test %s is registered twice (%s)\n", name.constData(), sourceFile);
        std::abort();
    }
    return true;
}

int runRegisteredTest(int argc, char *argv[]) {
    const char *program = argc > 0 ? argv[0] : "";
    // A leading dash means a Qt Test option stands where the test name belongs.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: %s TEST [Qt Test options]\n", program);
        listRegisteredTests(stderr);
        return 2;
    }
    const auto found = registeredTests().find(QByteArray(argv[1]));
    if (found == registeredTests().end()) {
        std::fprintf(stderr, "%s: no test named %s\n", program, argv[1]);
        listRegisteredTests(stderr);
        return 2;
    }
    // The test sees itself as a program named after it, in this program's
    // folder: Qt names the application after argv[0], and the application's
    // name separates the tests' settings and data folders.
    std::string self(program);
    const auto slash = self.rfind('/');
    // With "build/ui" and "tst_pinned" this gives "build/tst_pinned"; without a slash, just
    // "tst_pinned". The string must stay unchanged from here on, as the argument list points into
    // it.
    self = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + argv[1];
    std::vector<char *> arguments;
    arguments.push_back(self.data());
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    // The closing null is left out of the count, as in main()'s own argc.
    return found->second(int(arguments.size()) - 1, arguments.data());
}

}  // namespace quibra::testing

int main(int argc, char *argv[]) {
    return quibra::testing::runRegisteredTest(argc, argv);
}
