// On a real X display with no window manager (a private Xvfb), where nobody but the program
// itself hands the keyboard on: after Log On the phone takes the keys typed on the keyboard, a
// pop-up takes them while it is shown (so Escape closes it) and gives them back to the phone.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "modal_script.h"
#include "window/popups_window.h"
#include "service/service_client.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"

namespace {

// Keys from the keyboard, with the pointer in the screen's far corner, away from every window:
// they reach whichever window holds the X input focus, and nothing else.
bool TypeAwayFromWindows(const QStringList& xdotoolArgs)
{
    if (QProcess::execute("xdotool", {"mousemove", "795", "695"}) != 0) return false;
    return QProcess::execute("xdotool", xdotoolArgs) == 0;
}

// A web server that takes the connection and never answers: the log-on stays under way.
class SilentServer {
public:
    SilentServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(KeyboardFocusWithoutWindowManager, PhoneTakesTheKeysAfterLogOn)
{
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    StartParams() = StartParameters{};
    SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:" + std::to_string(server.port()));
    SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
    CMainWindow phone;
    phone.move(100, 50);
    phone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&phone));

    ModalScript script({[](QWidget* d) {
        auto* dialog = qobject_cast<CLogOnDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->AccountEdit()->setText("123456789012");
        dialog->PinEdit()->setText("4321");
        QTimer::singleShot(0, dialog->LogOnButton(), &QPushButton::click);
    }});
    phone.RunLogOn(0);
    ASSERT_TRUE(script.Done());
    ASSERT_FALSE(phone.loggedOff);

    ASSERT_TRUE(TypeAwayFromWindows({"type", "--delay", "50", "25"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone.displayNumber == "25"; }, 3000)) << phone.displayNumber;
}

TEST(KeyboardFocusWithoutWindowManager, PopupTakesEscapeAndGivesTheKeysBack)
{
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(100, 50, 200, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));

    ServiceHost host;
    host.runOnWindowThread = [](std::function<void()> f) {
        QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
    };
    ServiceClient service(host);
    bool closed = false;
    QPointer<CPopups> popup = new CPopups(&owner, service, "http://127.0.0.1:9/none.htm", [&closed] { closed = true; });
    popup->Place(300, 200);
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.data()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popup.data(); }, 3000));

    ASSERT_TRUE(TypeAwayFromWindows({"key", "Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 3000));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, 3000));
    if (popup) popup->close();
}

}  // namespace
