// Window messages posted from other threads (the mixer's watch, workers): they reach the window on
// its own thread, in the order each thread posted them, and are dropped with a window that goes
// first.
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "window/window_message.h"

namespace {

struct Received {
    uint32_t message;
    uint64_t wParam;
    QThread* thread;
};

// A window's message table reduced to a log of what arrived.
class Receiver : public QObject {
public:
    explicit Receiver(std::vector<Received>* log) : log_(log) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
        const auto* m = static_cast<WindowMessageEvent*>(e);
        log_->push_back({m->message, m->wParam, QThread::currentThread()});
        return true;
    }

private:
    std::vector<Received>* log_;
};

TEST(WindowMessage, PostsFromOtherThreadsArriveOnTheWindowsThreadInOrder)
{
    std::vector<Received> log;
    Receiver window(&log);
    constexpr int kThreads = 3, kEach = 200;
    // The posters live on until everything has arrived, as the mixer's watch does: only the
    // hand-off itself orders their posts before the window's reading.
    std::promise<void> arrived;
    const std::shared_future<void> allArrived = arrived.get_future().share();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&window, t, allArrived] {
            for (int i = 0; i < kEach; ++i) PostWindowMessage(&window, 0x400 + t, i);
            allArrived.wait_for(std::chrono::seconds(20));
        });
    const bool all = QTest::qWaitFor([&] { return log.size() == kThreads * kEach; }, 10000);
    arrived.set_value();
    for (auto& p : posters) p.join();
    ASSERT_TRUE(all) << log.size();
    std::vector<uint64_t> next(kThreads, 0);
    for (const Received& r : log) {
        EXPECT_EQ(r.thread, window.thread());
        const size_t t = r.message - 0x400;
        ASSERT_LT(t, next.size());
        EXPECT_EQ(r.wParam, next[t]++);
    }
}

TEST(WindowMessage, APostForAWindowThatWentFirstIsDropped)
{
    std::vector<Received> log;
    auto window = std::make_unique<Receiver>(&log);
    std::thread([w = window.get()] { PostWindowMessage(w, 0x400); }).join();
    window.reset();
    // A later post on the same path shows when the first has had its turn.
    Receiver witness(&log);
    std::thread([&witness] { PostWindowMessage(&witness, 0x401); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 0x401u);
}

TEST(WindowMessage, OnTheWindowsThreadAPostWaitsForTheEventLoop)
{
    std::vector<Received> log;
    Receiver window(&log);
    PostWindowMessage(&window, 0x400);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }, 5000));
    EXPECT_EQ(log[0].message, 0x400u);
}

}  // namespace
