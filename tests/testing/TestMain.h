#pragma once

// The entry point of a test class inside a folder's test program.
//
// Each folder of tests/ builds one program holding all its test classes; CTest
// starts it once per test, as `<program> <test name> [Qt Test options]`. In
// place of QTEST_MAIN, a test source ends with one of the macros below: they
// register the class under the source file's base name (tst_pinned.cpp
// registers "tst_pinned"), and the program's main() (TestMain.cpp) runs the
// one that was asked for with the remaining arguments.
//
// The body of each registered entry is that of Qt's QTEST_*_MAIN macros: the
// class's initMain(), then the application object, then the class, then
// QTest::qExec(). The application object is chosen by the macro, not by the
// libraries the folder's program happens to link:
//   QUIBRA_TEST_MAIN          as QTEST_MAIN: QApplication with Qt Widgets,
//                             else QGuiApplication with Qt Gui, else QCoreApplication
//   QUIBRA_TEST_GUI_MAIN      QGuiApplication (QTEST_MAIN of a test that links
//                             Qt Gui but not Qt Widgets)
//   QUIBRA_TEST_GUILESS_MAIN  QCoreApplication, as QTEST_GUILESS_MAIN
//   QUIBRA_TEST_APPLESS_MAIN  none, as QTEST_APPLESS_MAIN

#include <QtTest/qtest.h>

#include <memory>

#ifdef QT_GUI_LIB
#include <QtGui/QGuiApplication>
#endif

namespace quibra::testing {

using TestEntry = int (*)(int argc, char *argv[]);

// With QUIBRA_STALL_WATCHDOG=1 in the environment and an application object:
// a watchdog over the test's main thread whose reports of stalls over 250 ms
// go to $QUIBRA_STALL_LOG, else to stderr, headed with the test function
// under way. Null otherwise. It lives until the test class is gone.
std::unique_ptr<QObject> watchMainThreadIfAsked();

// Registers the entry of the test class defined in sourceFile (__FILE__).
// Returns true, so that it can initialise a static.
bool registerTestEntry(const char *sourceFile, TestEntry entry);

// The name a test is registered under: the base name of its source file.
QByteArray testNameOfSource(const char *sourceFile);

// Runs the test named by argv[1] with the arguments that follow it, as if it
// were its own program named argv[1] (the application's name, which Qt derives
// from argv[0], is the test's). Lists the known names and returns 2 when the
// name is missing or unknown.
int runRegisteredTest(int argc, char *argv[]);

}  // namespace quibra::testing

#define QUIBRA_TEST_ENTRY(TestObject, ...)                                                          \
    static int quibraTestEntry_##TestObject(int argc, char *argv[]) {                               \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                     \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                          \
        __VA_ARGS__                                                                                 \
        [[maybe_unused]] const auto quibraStallWatch = ::quibra::testing::watchMainThreadIfAsked(); \
        TestObject tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                       \
    }                                                                                               \
    [[maybe_unused]] static const bool quibraTestRegistered_##TestObject =                          \
        ::quibra::testing::registerTestEntry(__FILE__, &quibraTestEntry_##TestObject);

#define QUIBRA_TEST_MAIN(TestObject) QUIBRA_TEST_ENTRY(TestObject, QTEST_MAIN_SETUP())
#define QUIBRA_TEST_GUI_MAIN(TestObject) QUIBRA_TEST_ENTRY(TestObject, QTEST_QAPP_SETUP(QGuiApplication))
#define QUIBRA_TEST_GUILESS_MAIN(TestObject) QUIBRA_TEST_ENTRY(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define QUIBRA_TEST_APPLESS_MAIN(TestObject) QUIBRA_TEST_ENTRY(TestObject)
