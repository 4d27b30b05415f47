/*
 * Exercises window messages between real processes: endpoints in the test itself on one side, the
 * helper program IPC_TEST_PEER on the other. Peer starts such a process and learns its window
 * handle; the tests then send, post and broadcast to it and read back the sums and counts it
 * keeps. For malformed or stalled traffic, SocketOf finds the endpoint's socket file and
 * RawConnect writes bytes to it directly. The fixture's PrivateHome gives each test a runtime
 * folder of its own, so socket counts and window lists hold only what that test made.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "ipc/frame.h"
#include "ipc/ipc.h"
#include "ipc_test_peer.h"
#include "support/dead_socket.h"
#include "support/private_home.h"

using namespace platform::ipc;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until done() holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // The last word is a fresh call, so a condition met in the final turn is not reported as a
    // timeout.
    return done();
}

// A helper process serving one window class. The constructor blocks until the peer reports its
// handle; if that fails the handle stays 0, so tests check it before anything else.
class Peer {
public:
    explicit Peer(const QString& className) {
        process_.start(IPC_TEST_PEER, {"serve", className});
        // Output may arrive in pieces, so it waits for a whole line. It stops when the process
        // ends or stays silent for 5 seconds.
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {}
        const QByteArray line = process_.readLine();
        // Skips the six characters of "ready " and reads the rest as a decimal number: "ready 281"
        // gives 281. Text that is no number gives 0.
        if (line.startsWith("ready ")) handle_ = line.mid(6).trimmed().toULongLong();
    }
    ~Peer() {
        process_.closeWriteChannel();  // the peer ends when its input closes
        // A peer that does not end by itself, such as one still stopped, is killed so that the
        // test run cannot hang here.
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    WindowHandle handle() const { return handle_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    // For failure messages: how the peer ended, or its state letter in /proc (T: stopped).
    std::string Describe() const {
        const pid_t p = pid();
        siginfo_t info{};
        // WNOWAIT leaves the exit status in place for QProcess to collect later. With WNOHANG the
        // call also succeeds when nothing has ended, and then si_pid is 0, hence the comparison.
        if (p > 0 && waitid(P_PID, p, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p) {
            return (info.si_code == CLD_EXITED ? " (the peer exited with status " : " (the peer died of signal ") +
                   std::to_string(info.si_status) + ")";
        }
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The program's name stands in parentheses and may hold some itself, so the last one ends
        // it. The state letter comes two places on: in "42 (a) b) T 1" it is the T.
        const size_t name = line.rfind(')');
        return name == std::string::npos || name + 2 >= line.size() ? " (no such peer)"
                                                                    : " (the peer's state: " + line.substr(name + 2, 1) + ")";
    }
    // The signal cannot be caught, so the peer does none of its own clearing up. Waiting makes
    // sure that it is gone before the test looks at what it left.
    void Kill() {
        process_.kill();
        process_.waitForFinished(3000);
    }
private:
    QProcess process_;
    WindowHandle handle_ = 0;
};

// The numbers come back in the order of the names given. A peer that does not start gives an empty
// list, which the comparisons then show.
std::vector<uint32_t> RegisterInPeer(const QStringList& names) {
    QProcess process;
    process.start(IPC_TEST_PEER, QStringList{"register"} + names);
    process.waitForFinished(5000);
    std::vector<uint32_t> numbers;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) numbers.push_back(line.toUInt());
    }
    return numbers;
}

fs::path SocketOf(WindowHandle handle) {
    char prefix[20];
    // Socket files are named after the handle, as 16 hex digits and a dot before the class: handle
    // 0x1234 gives "0000000000001234.". With its closing zero the prefix needs 18 of the 20 bytes.
    std::snprintf(prefix, sizeof prefix, "%016llx.", static_cast<unsigned long long>(handle));
    for (const auto& item : fs::directory_iterator(RuntimeFolder())) {
        if (item.path().filename().string().starts_with(prefix)) return item.path();
    }
    return {};
}

// A raw connection to an endpoint's socket, for what well-behaved senders never write.
int RawConnect(const fs::path& socketPath) {
    // On success the descriptor belongs to the caller, which must close it or hand it to
    // DroppedWithoutAnswer.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
    close(fd);
    return -1;
}

// True when the receiver closes the connection without answering.
bool DroppedWithoutAnswer(int fd) {
    // Bounds the wait: if the receiver neither answers nor closes within 3 seconds, recv fails
    // with another error and the result is false. The descriptor is closed in every case, so the
    // caller must not use it again.
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    const ssize_t n = recv(fd, &byte, 1, 0);
    const bool dropped = n == 0 || (n < 0 && errno == ECONNRESET);  // reset: closed with our bytes unread
    close(fd);
    return dropped;
}

size_t SocketCount() {
    size_t count = 0;
    // is_socket adds 1 or 0, so other files in the folder do not count.
    for (const auto& item : fs::directory_iterator(RuntimeFolder())) count += item.is_socket();
    return count;
}

class Ipc : public ::testing::Test {
protected:
    PrivateHome home;
};

}  // namespace

TEST_F(Ipc, RuntimeFolderIsPrivate) {
    const std::string folder = RuntimeFolder();
    EXPECT_EQ(folder, (home.runtime() / "Zephlin").string());
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder left open to others is closed again; a link or another user's folder is refused.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(RuntimeFolder(), folder);
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Works only on an empty folder, so no endpoint may have been made in this test before this
    // point.
    rmdir(folder.c_str());
    // The link leads to a folder of the same user, so being a link is the only reason left to
    // refuse it.
    ASSERT_EQ(symlink(home.root().c_str(), folder.c_str()), 0);
    EXPECT_EQ(RuntimeFolder(), "");
    unlink(folder.c_str());
    // Only root can give a folder to another user, so this step is left out for everyone else.
    if (getuid() == 0) {
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(RuntimeFolder(), "");
        rmdir(folder.c_str());
    }

    // Without XDG_RUNTIME_DIR: the user's own folder under /tmp (shared with every program of
    // the user, so it is only looked at, never removed).
    home.Set("XDG_RUNTIME_DIR", std::nullopt);
    const std::string fallback = "/tmp/Zephlin-" + std::to_string(getuid());
    EXPECT_EQ(RuntimeFolder(), fallback);
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(Ipc, TwoProcessesExchangeSendPostAndCopyData) {
    QCoreApplication::processEvents();
    WindowEndpoint self("IpcTestClass", [](const Message& m) -> int64_t {
        return m.message == peer::kEcho ? static_cast<int64_t>(m.wParam) * 2 : 0;
    });
    ASSERT_TRUE(self.isListening());
    Peer other("ZephlinClass");
    ASSERT_NE(other.handle(), 0u);

    EXPECT_EQ(FindWindow("ZephlinClass"), other.handle());
    EXPECT_EQ(FindWindow("zephlinclass"), other.handle()) << "class names ignore case";
    EXPECT_EQ(FindWindow("NoSuchClass"), 0u);

    EXPECT_EQ(SendMessage(other.handle(), peer::kAdd, 40, 2), 42);
    EXPECT_EQ(SendMessage(other.handle(), peer::kAdd, 1, -5), -4);

    // Posts arrive in order and before a later send from the same thread.
    for (uint64_t i = 1; i <= 10; ++i) EXPECT_TRUE(PostMessage(other.handle(), peer::kAccumulate, i, 0));
    EXPECT_EQ(SendMessage(other.handle(), peer::kSum, 0, 0), 55);

    const std::vector<uint8_t> block{1, 2, 3, 250};
    // The peer answers 1000 times the number sent plus the sum of the bytes: 7 * 1000 + (1 + 2 + 3
    // + 250) = 7256.
    EXPECT_EQ(SendCopyData(other.handle(), self.handle(), 7, block), 7 * 1000 + 256);
    EXPECT_EQ(SendCopyData(other.handle(), self.handle(), 0, {}), 0);
    // All bytes are 1, so their sum is the size itself and a shortened block would give a smaller
    // answer. One byte more than this must be turned down.
    const std::vector<uint8_t> largest(kMaxCopyData, 1);
    EXPECT_EQ(SendCopyData(other.handle(), self.handle(), 1, largest), 1000 + int64_t(kMaxCopyData));
    EXPECT_FALSE(SendCopyData(other.handle(), self.handle(), 1, std::vector<uint8_t>(kMaxCopyData + 1)));

    // The peer sends back to us while we wait for its answer: we answer in the meantime.
    QElapsedTimer timer;
    timer.start();
    // Our handler doubles the 99 that the peer sends back and the peer adds 1, which makes 199. If
    // waiting for an answer did not serve incoming messages, the two sides would block each other;
    // the time limit tells that from a late answer.
    EXPECT_EQ(SendMessage(other.handle(), peer::kCallBack, self.handle(), 0), 99 * 2 + 1);
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(Ipc, WindowSendingToItselfIsServedDirectly) {
    int posted = 0;
    WindowEndpoint self("ZephlinClass", [&](const Message& m) -> int64_t {
        if (m.message == peer::kAccumulate) posted += static_cast<int>(m.wParam);
        return m.message == peer::kAdd ? static_cast<int64_t>(m.wParam) + m.lParam : 0;
    });
    ASSERT_TRUE(self.isListening());
    ASSERT_EQ(FindWindow("ZephlinClass"), self.handle());
    EXPECT_EQ(SendMessage(self.handle(), peer::kAdd, 2, 3, 1000), 5);
    EXPECT_TRUE(PostMessage(self.handle(), peer::kAccumulate, 4, 0));
    EXPECT_EQ(posted, 0) << "a post waits for the event loop";
    EXPECT_TRUE(RunUntil([&] { return posted == 4; }));
}

TEST_F(Ipc, StaleSocketOfADeadProcessIsSkippedAndRemoved) {
    Peer dead("ZephlinClass");
    ASSERT_NE(dead.handle(), 0u);
    dead.Kill();  // no chance to remove its socket
    // Makes sure that the killed peer really left its socket behind; otherwise the checks below
    // would prove nothing.
    ASSERT_EQ(SocketCount(), 1u);
    Peer live("ZephlinClass");
    ASSERT_NE(live.handle(), 0u);

    EXPECT_EQ(FindWindow("ZephlinClass"), live.handle());
    // The search itself clears the folder: passing over the dead socket also deletes it, which
    // leaves only the live peer's.
    EXPECT_EQ(SocketCount(), 1u) << "the dead process's socket is removed";
    EXPECT_FALSE(SendMessage(dead.handle(), peer::kAdd, 1, 1, 500));
    EXPECT_EQ(SendMessage(live.handle(), peer::kAdd, 1, 1), 2);

    // Left by an earlier process that had our process id: not one of ours, so stale too.
    char name[64];
    // Builds a handle in the same form, process id in the upper eight digits: id 0x1234 gives
    // "00001234fffffff0.ZephlinClass". The low half is a number this process has not given to an
    // endpoint.
    std::snprintf(name, sizeof name, "%08x%08x.ZephlinClass", static_cast<unsigned>(getpid()), 0xFFFFFFF0u);
    const fs::path leftover = fs::path(RuntimeFolder()) / name;
    ASSERT_TRUE(MakeDeadSocket(leftover));
    EXPECT_EQ(AllWindows(), std::vector<WindowHandle>{live.handle()});
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(Ipc, GarbageAndOversizedFramesAreDroppedAndTheReceiverStaysHealthy) {
    Peer other("ZephlinClass");
    ASSERT_NE(other.handle(), 0u);
    const Message add{peer::kAdd, 1, 2, 0, {}, 0};
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(100, 0xAB));  // no frame at all
    auto oversized = frame::EncodeMessage(frame::Kind::Send, add);
    // The body length starts at byte 8, lowest byte first, so 00 00 10 makes 0x100000. No such
    // body follows: the receiver has to refuse on the header alone instead of waiting for the
    // rest.
    oversized[8] = 0x00, oversized[9] = 0x00, oversized[10] = 0x10;  // claims a 1 MiB body
    bad.push_back(oversized);
    auto reply = frame::EncodeReply(5);  // a reply is never a request
    bad.push_back(reply);
    auto kind = frame::EncodeMessage(frame::Kind::Send, add);
    kind[4] = 9;
    bad.push_back(kind);
    auto tooShort = frame::EncodeMessage(frame::Kind::Send, add);
    tooShort[8] = 10;  // a body too short for a message
    // Cut to the length it claims, so the frame is complete and can only be refused for its
    // content, not for missing bytes.
    tooShort.resize(frame::kHeaderSize + 10);
    bad.push_back(tooShort);
    const fs::path socketPath = SocketOf(other.handle());
    for (size_t i = 0; i < bad.size(); ++i) {
        // A new connection for each case, because the receiver is expected to close it every time.
        const int fd = RawConnect(socketPath);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, bad[i].data(), bad[i].size(), MSG_NOSIGNAL), static_cast<ssize_t>(bad[i].size()));
        EXPECT_TRUE(DroppedWithoutAnswer(fd)) << "case " << i;
    }
    // Half a frame, then the sender gives up.
    const auto frame = frame::EncodeMessage(frame::Kind::Send, add);
    const int fd = RawConnect(socketPath);
    ASSERT_EQ(send(fd, frame.data(), 20, MSG_NOSIGNAL), 20);
    close(fd);

    EXPECT_EQ(SendMessage(other.handle(), peer::kAdd, 40, 2), 42);
    // The question counts itself: the addition above and this message make 2.
    EXPECT_EQ(SendMessage(other.handle(), peer::kHandled, 0, 0), 2) << "only the good messages were handled";
}

TEST_F(Ipc, PeersTricklingBytesCannotHoldTheConnections) {
    Peer other("ZephlinClass");
    ASSERT_NE(other.handle(), 0u);
    const fs::path socketPath = SocketOf(other.handle());
    // More peers than the receiver keeps, each starting a frame with one byte.
    std::vector<int> tricklers;
    for (int i = 0; i < 100; ++i) {
        const int fd = RawConnect(socketPath);
        // Some connections may fail once the receiver is busy. The check after the loop only asks
        // that at least 64 got as far as sending a byte.
        if (fd < 0) continue;
        if (send(fd, "W", 1, MSG_NOSIGNAL) == 1) tricklers.push_back(fd);
        else close(fd);
    }
    EXPECT_GE(tricklers.size(), 64u);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SendMessage(other.handle(), peer::kAdd, 40, 2, 2000), 42) << "a new sender still gets through";
    // Well under the 2000 ms allowed to the send, so it was served promptly and not just before
    // giving up.
    EXPECT_LT(timer.elapsed(), 1000);

    // One more byte every 300 ms does not keep a frame alive past its deadline.
    const std::vector<uint8_t> bytes = frame::EncodeMessage(frame::Kind::Send, Message{peer::kAdd, 1, 2, 0, {}, 0});
    size_t open = tricklers.size();
    // Starts at 1 because "W" went out as byte 0. At most 19 rounds of 300 ms, about 5.7 seconds,
    // and even then only 20 bytes have gone, too few to complete the frame.
    for (int round = 1; round < 20 && open > 0; ++round) {
        usleep(300 * 1000);
        open = 0;
        for (int& fd : tricklers) {
            if (fd < 0) continue;
            // A failed send is how a dropped connection shows. MSG_NOSIGNAL turns the signal that
            // would end the test into an error, and MSG_DONTWAIT keeps one full connection from
            // holding up the round.
            if (send(fd, &bytes[static_cast<size_t>(round)], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                ++open;
            } else {
                close(fd);
                // Marks the entry as closed, so neither a later round nor the final loop closes a
                // descriptor number that may have been reused.
                fd = -1;
            }
        }
    }
    EXPECT_EQ(open, 0u) << "every trickling peer was dropped";
    for (int fd : tricklers)
        if (fd >= 0) close(fd);
    EXPECT_EQ(SendMessage(other.handle(), peer::kHandled, 0, 0), 2) << "no trickled frame was ever handled";
}

TEST_F(Ipc, HungReceiverIsStillFoundAndSendersGiveUpInTime) {
    Peer other("ZephlinClass");
    ASSERT_NE(other.handle(), 0u);
    // A stopped process keeps its listening socket, and the kernel still queues connections for
    // it, so it looks alive but never answers.
    ASSERT_EQ(kill(other.pid(), SIGSTOP), 0);
    // Fill its queue of connections waiting to be accepted.
    const fs::path socketPath = SocketOf(other.handle());
    std::vector<int> waiting;
    for (int i = 0; i < 80; ++i) {
        // Non-blocking, so a full queue makes connect fail at once instead of waiting. That first
        // failure ends the loop; 80 is only an upper limit.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", socketPath.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(FindWindow("ZephlinClass"), other.handle()) << "a hung window is still there";
    EXPECT_FALSE(SendMessage(other.handle(), peer::kAdd, 1, 1, 300));
    EXPECT_FALSE(PostMessage(other.handle(), peer::kAccumulate, 1, 0));
    EXPECT_LT(timer.elapsed(), 4000) << "every wait is bounded";
    EXPECT_TRUE(fs::exists(socketPath)) << "not taken for a dead one" << other.Describe();

    // Closed before the peer runs again, so it finds only finished connections in its queue and
    // can get to the real message.
    for (int fd : waiting) close(fd);
    ASSERT_EQ(kill(other.pid(), SIGCONT), 0);
    EXPECT_EQ(SendMessage(other.handle(), peer::kAdd, 40, 2), 42) << other.Describe();
}

TEST_F(Ipc, PeerOfAnotherUserIsRefused) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Peer other("ZephlinClass");
    ASSERT_NE(other.handle(), 0u);
    // Open the folders so that the other user reaches the socket at all: the peer check must refuse.
    const fs::path socketPath = SocketOf(other.handle());
    for (const fs::path& folder : {home.root(), home.runtime(), socketPath.parent_path()}) chmod(folder.c_str(), 0755);
    chmod(socketPath.c_str(), 0777);

    const pid_t child = fork();
    // The child leaves only through _exit, so it runs neither the remaining tests nor the
    // destructor of its copy of Peer. Its status names the step that went wrong: 3 for changing
    // user, 4 for connecting, 5 for not being dropped.
    if (child == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = RawConnect(socketPath);
        if (fd < 0) _exit(4);
        const auto frame = frame::EncodeMessage(frame::Kind::Send, Message{peer::kAdd, 1, 2, 0, {}, 0});
        send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        _exit(DroppedWithoutAnswer(fd) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Just this question itself; a handled message from the child would make it 2.
    EXPECT_EQ(SendMessage(other.handle(), peer::kHandled, 0, 0), 1) << "the stranger's message never ran";
}

TEST_F(Ipc, BroadcastReachesEveryEndpointOfTheUser) {
    int local = 0;
    WindowEndpoint self("IpcTestClass", [&](const Message& m) -> int64_t {
        if (m.message == peer::kAccumulate) local += static_cast<int>(m.wParam);
        return 0;
    });
    Peer first("ZephlinClass");
    Peer second("OtherClass");
    ASSERT_NE(first.handle(), 0u);
    ASSERT_NE(second.handle(), 0u);
    const auto all = AllWindows();
    // Compared as sets, because the order of the windows is not part of what is tested.
    EXPECT_EQ(std::set<WindowHandle>(all.begin(), all.end()),
              (std::set<WindowHandle>{self.handle(), first.handle(), second.handle()}));

    BroadcastMessage(peer::kAccumulate, 3, 0);
    // A send comes after earlier posts from the same thread, so the peers' sums are final here.
    // Our own endpoint gets its copy from the event loop, hence the wait below.
    EXPECT_EQ(SendMessage(first.handle(), peer::kSum, 0, 0), 3);
    EXPECT_EQ(SendMessage(second.handle(), peer::kSum, 0, 0), 3);
    EXPECT_TRUE(RunUntil([&] { return local == 3; }));
}

TEST_F(Ipc, RegisteredMessagesAgreeAcrossProcesses) {
    QStringList names;
    // The range checked below holds 16384 numbers. 600 names form 179700 pairs, so about 11 pairs
    // would be expected to share one.
    for (int i = 0; i < 600; ++i) names << QString("Name%1").arg(i);  // surely some hash alike
    std::vector<uint32_t> here;
    std::set<uint32_t> distinct;
    for (const QString& name : names) {
        here.push_back(RegisterWindowMessage(name.toStdString()));
        EXPECT_GE(here.back(), 0xC000u);
        EXPECT_LE(here.back(), 0xFFFFu);
        distinct.insert(here.back());
    }
    EXPECT_EQ(distinct.size(), names.size()) << "colliding names get numbers of their own";

    // Another process, asking in the opposite order, gets the same numbers.
    QStringList reversed(names.rbegin(), names.rend());
    auto there = RegisterInPeer(reversed);
    // The peer answers in the order asked, so its list is turned round to line up with ours.
    // Asking in the opposite order matters: if each process settled collisions on its own, first
    // come first served, the lists would differ.
    std::reverse(there.begin(), there.end());
    EXPECT_EQ(there, here);

    EXPECT_EQ(RegisterWindowMessage("ZephlinAccessAPIRegister"), RegisterWindowMessage("zephlinaccessapiregister"));
    EXPECT_NE(RegisterWindowMessage("ZephlinAccessAPIRegister"), RegisterWindowMessage("ZephlinAccessAPIBind"));
    EXPECT_EQ(RegisterInPeer({"ZephlinAccessAPIBind"}), std::vector<uint32_t>{RegisterWindowMessage("ZephlinAccessAPIBind")});
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

int main(int argc, char** argv) {
    // Has to exist before any test runs, because the tests use QProcess and turn the event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
