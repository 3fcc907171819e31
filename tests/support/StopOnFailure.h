// QVERIFY and QCOMPARE in a helper return from the helper only; this ends the
// calling test as well when one of the helper's checks failed.
#pragma once

#include <QTest>

#define RETURN_IF_FAILED(helperCall)            \
    do {                                        \
        helperCall;                             \
        if (QTest::currentTestFailed()) return; \
    } while (false)
