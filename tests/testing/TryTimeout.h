#pragma once

// Included ahead of every test source. A test's wait for something to
// happen (QTRY_VERIFY, QTRY_VERIFY2, QTRY_COMPARE) ends as soon as it
// happened; its bound says only how long a machine may take. Qt's default
// of 5 s is short for a two-core machine that is busy with other work, so
// the waits without a bound of their own allow 30 s.
#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)
