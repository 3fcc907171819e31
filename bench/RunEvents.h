// Lets the event loop run for a while, as the program's does while it waits
// for the user, for benchmarks that time what happens meanwhile.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

inline void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}
