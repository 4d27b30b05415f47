// The pop-up window closes by Escape as well as by its frame, and tells its owner once.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "window/popups_window.h"
#include "service/service_client.h"

TEST(PopupsWindow, EscapeClosesItAndTellsTheOwnerOnce)
{
    ServiceHost host;
    host.runOnWindowThread = [](std::function<void()> f) {
        QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
    };
    ServiceClient service(host);
    int closed = 0;
    // A page that cannot be fetched: the window shows its error page and still closes.
    auto* popup = new CPopups(nullptr, service, "http://127.0.0.1:9/none.htm", [&closed] { ++closed; });
    popup->Place(300, 300);
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QPointer<CPopups> watch(popup);
    QTest::keyClick(popup->Browser(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 2000));
    EXPECT_EQ(closed, 1);
}
