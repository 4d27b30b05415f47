// Calls handed to the window thread by workers: they run there, in order, and see what the worker
// wrote before handing them over (the thread-sanitizer build checks that the hand-off is seen).
#include "core/thread_mailbox.h"

#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

TEST(ThreadMailbox, WorkersCallsRunOnTheOwnersThreadInOrder)
{
    QObject owner;
    ThreadMailbox mailbox(&owner);
    std::vector<int> seen;          // window thread only
    std::vector<int> written(200);  // written by the worker before each hand-off, read after
    bool onOwnersThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            written[i] = i * 3;
            mailbox.Post([&, i] {
                onOwnersThread = onOwnersThread && QThread::currentThread() == owner.thread();
                seen.push_back(written[i]);
            });
        }
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 200; }, 10000));
    EXPECT_TRUE(onOwnersThread);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i * 3);
}

TEST(ThreadMailbox, OnTheOwnersThreadACallWaitsForTheEventLoop)
{
    QObject owner;
    ThreadMailbox mailbox(&owner);
    bool ran = false;
    mailbox.Post([&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
}

TEST(ThreadMailbox, ACallThatEndsTheMailboxEndsTheDelivery)
{
    QObject owner;
    auto mailbox = std::make_unique<ThreadMailbox>(&owner);
    int ran = 0;
    std::thread worker([&] {
        mailbox->Post([&] {
            ++ran;
            mailbox.reset();
        });
        mailbox->Post([&] { ++ran; });
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mailbox; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(ran, 1);
}
