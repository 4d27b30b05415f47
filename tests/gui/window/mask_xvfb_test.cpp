// On a real X display (a private Xvfb): the skin's shape makes the magenta corners of the phone
// click-through to the window behind, while its body and keys take the clicks.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "private_home.h"
#include "window/main_window.h"
#include "window/skin_button.h"

extern char** environ;

namespace {

// A private X server on a free display; stopped by its PID.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end may itself be descriptor 3: close it before the write end takes that number.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "800x700x24", "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        // Xvfb writes the display number once it accepts clients (or closes the pipe on failure).
        while (pid_ && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

struct Backdrop : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};


bool ClickAt(QPoint global) {
    return QProcess::execute("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()),
                                         "click", "1"}) == 0;
}

}  // namespace

TEST(MaskOnXDisplay, MagentaCornersAreClickThroughBodyAndKeysAreNot) {
    Backdrop backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(0, 0, 400, 600);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    CMainWindow phone;
    phone.move(100, 50);
    phone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&phone));
    ASSERT_TRUE(phone.HasSkinRegion());
    QTest::qWait(100);

    const QPoint origin = phone.geometry().topLeft();
    ASSERT_TRUE(ClickAt(origin + QPoint(1, 1)));  // outside the telephone's outline
    EXPECT_TRUE(QTest::qWaitFor([&] { return backdrop.presses == 1; }, 3000));

    ASSERT_TRUE(ClickAt(origin + phone.Key(5)->geometry().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone.displayNumber == "5"; }, 3000));
    ASSERT_TRUE(ClickAt(origin + QPoint(8, 250)));  // the body beside the keys
    QTest::qWait(200);
    EXPECT_EQ(backdrop.presses, 1);
}

int main(int argc, char** argv) {
    PrivateHome home;
    PrivateXServer x;
    if (x.display().empty()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
