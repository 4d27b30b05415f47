#pragma once
// A second start of the phone, run on another thread as it would run in its own process, while
// this thread runs the event loop of the phone that receives it.
#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/dial_handover.h"

// Answers what HandOverToRunningPhone answered.
inline SecondStart RunSecondStart(const StartParameters& parameters)
{
    std::atomic<bool> done = false;
    SecondStart handedOver = SecondStart::kNoPhone;
    std::thread second([&] {
        handedOver = HandOverToRunningPhone(parameters);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    return handedOver;
}
