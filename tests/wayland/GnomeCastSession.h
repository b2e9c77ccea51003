#pragma once

#include "../platform/portal/ScreenCastGrant.h"

#include <QTest>

// For tests that need the headless GNOME session's screen casts: skips the
// test elsewhere, and stores the grant that lets the app's portal requests
// cast the first monitor without asking.
#define QUIBRA_REQUIRE_GNOME_CAST_GRANT()                                                          \
    do {                                                                                           \
        if (qEnvironmentVariable("QUIBRA_TEST_WAYLAND") != QLatin1String("gnome"))                 \
            QSKIP("needs the GNOME test session: QUIBRA_TEST_WAYLAND=gnome scripts/test-session"); \
        QVERIFY2(!ScreenCastGrant::grantFirstMonitorToTheApp().isEmpty(),                          \
                 "could not store a screen cast grant in the portal's permission store");          \
    } while (false)
