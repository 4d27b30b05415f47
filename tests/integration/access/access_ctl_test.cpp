// A logged-on vellicor driven by pelmora-ctl: binding, a watching client, a call placed and ended
// through the access interface, what a call refuses, and sockets closed to other users.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "local_service.h"
#include "support/logged_on_phone.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lines of a child's standard output as they come, each wait bounded.
class Output {
public:
    // Borrows the descriptor and never closes it, so the child it came from must keep it open
    // while lines are read.
    explicit Output(int fd) : fd_(fd) {}
    // Gives the next line without its newline, or nothing on timeout, end of output or a read
    // error. Text after the last newline stays in the buffer and is not returned.
    std::optional<std::string> Line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // One read can bring several lines: of "2\n3\n" this call returns "2", and the next
            // finds "3" here without polling.
            if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            // Worked out again in each round, so output that trickles in without a newline cannot
            // stretch the wait past the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
            char chunk[256];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // The timeout applies to each line, not to the whole. Reading normally stops at the end of
    // output, when the child closes its side.
    std::string Rest(std::chrono::milliseconds timeout) {
        std::string all;
        while (auto line = Line(timeout)) all += *line + "\n";
        return all;
    }

private:
    int fd_;
    std::string buffer_;
};

struct CtlResult {
    int status = -1;
    std::string out;
};

class AccessCtl : public LocalServiceSuite<AccessCtl> {
protected:
    static void SetUpTestSuite() {
        LocalServiceSuite::SetUpTestSuite();
        // Without the service there is no state folder to put the phone in; phone_ then stays
        // null, which the delete at teardown accepts.
        if (!service_) return;
        folder_ = service_->stateDir() + "/phone";
        phone_ = new LoggedOnPhone(VELLICOR_PROGRAM, folder_);
    }
    static void TearDownTestSuite() {
        // The phone goes before the service it is logged on to.
        delete phone_;
        phone_ = nullptr;
        LocalServiceSuite::TearDownTestSuite();
    }
    void SetUp() override {
        LocalServiceSuite::SetUp();
        // One phone serves the whole suite, so a call or binding left behind by one test would be
        // met by the next.
        ASSERT_TRUE(phone_->loggedOn()) << phone_->failure();
    }

    static up::ChildProcess Start(std::vector<std::string> args) {
        up::SpawnOptions spawn;
        spawn.argv = {PELMORA_CTL_PROGRAM};
        spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
        // pelmora-ctl looks for the phone in this folder, so it finds the suite's phone and not
        // one the user has running.
        spawn.extraEnvironment = {"XDG_RUNTIME_DIR=" + folder_ + "/run"};
        spawn.outputFile = folder_ + "/ctl-stderr.log";
        spawn.pipeStdout = true;
        return std::move(*up::ChildProcess::Spawn(spawn, nullptr));
    }
    static CtlResult Ctl(std::vector<std::string> args) {
        up::ChildProcess ctl = Start(std::move(args));
        Output out(ctl.stdoutFd());
        CtlResult result;
        // Read to the end before waiting: a child that filled the pipe while nobody read it would
        // block and never exit.
        result.out = out.Rest(10s);
        result.status = ctl.Wait(10s);
        return result;
    }
    // The phone's state as the access interface reports it, once bound.
    static std::string State() {
        const CtlResult r = Ctl({"bind", "state"});
        // Drops the "2" line that bind prints. Otherwise the raw output comes back in brackets, so
        // a failed comparison shows what was said.
        return r.status == 0 && r.out.starts_with("2\n") ? r.out.substr(2) : "(" + r.out + ")";
    }

    static inline std::string folder_;
    static inline LoggedOnPhone* phone_ = nullptr;
};

TEST_F(AccessCtl, BindsOneClientAtATime) {
    // Binding again within one client answers 3. The binding ends with the client, so the query of
    // the next one answers 0.
    EXPECT_EQ(Ctl({"bind", "bind"}).out, "2\n3\n");
    EXPECT_EQ(Ctl({"query"}).out, "0\n");

    up::ChildProcess watcher = Start({"bind", "watch"});
    Output watched(watcher.stdoutFd());
    // Waits for the watcher to be bound before the second client starts; otherwise either could
    // win the binding.
    ASSERT_EQ(watched.Line(5s), "2");
    const CtlResult second = Ctl({"bind", "query", "number", "5551234"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "4\n0\n0\n") << "a second client stays unbound and its commands are ignored";

    // SIGTERM ends the watch, and the watcher unbinds on its way out.
    kill(watcher.pid(), SIGTERM);
    EXPECT_EQ(watcher.Wait(5s), 0);
    EXPECT_EQ(Ctl({"bind"}).out, "2\n");
}

TEST_F(AccessCtl, PlacesAndEndsACall) {
    const CtlResult placed = Ctl({"bind", "number", "+442079460000", "call"});
    EXPECT_EQ(placed.status, 0);
    // The 2 is from bind and the 1 from number, which was accepted; call prints no line of its
    // own.
    EXPECT_EQ(placed.out, "2\n1\n");
    const std::string during = State();
    EXPECT_NE(during.find("442079460000 in_call=1 muted=0"), std::string::npos) << during;
    const CtlResult refused = Ctl({"bind", "number", "+15550000", "mute", "state"});
    // Here number answers 0, as a call is on, and mute prints nothing, so the state line follows
    // directly.
    EXPECT_TRUE(refused.out.starts_with("2\n0\nnumber=")) << refused.out;
    EXPECT_EQ(refused.out.find("1555"), std::string::npos) << "a number during a call leaves the display alone";
    EXPECT_TRUE(refused.out.ends_with(" in_call=1 muted=1\n")) << refused.out;
    EXPECT_NE(Ctl({"bind", "redial-list"}).out.find("442079460000"), std::string::npos);
    EXPECT_EQ(Ctl({"bind", "unmute", "hangup"}).status, 0);
    std::string state;
    // The hang-up takes effect some time after the command returns, so the state is asked up to 50
    // times, 100 ms apart.
    for (int i = 0; i < 50 && (state = State()).find("in_call=0") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(state, "number= in_call=0 muted=0\n");
}

TEST_F(AccessCtl, WatcherHearsOfTheCallItPlaces) {
    // The commands run in order within one client: back takes the last key off "+44207", leaving
    // the "+4420" looked for below, and watch keeps the client running.
    up::ChildProcess watcher = Start({"bind", "keys", "+44207", "back", "number", "+442079460001", "call", "watch"});
    Output watched(watcher.stdoutFd());
    std::vector<std::string> lines;
    // Ends at "placed", or after 5 s without a line. In the second case the check of the last line
    // fails.
    while (auto line = watched.Line(5s)) {
        lines.push_back(*line);
        if (*line == "placed") break;
    }
    // Stops the test here, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "2");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "state number=+4420 in_call=0 muted=0"), lines.end());
    // The stored international prefix takes the "+" off a number that comes in whole.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "state number=442079460001 in_call=0 muted=0"), lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "placed");
    kill(watcher.pid(), SIGINT);
    EXPECT_EQ(watcher.Wait(5s), 0);
    // A new client ends the call, so that the next test finds the phone idle.
    EXPECT_EQ(Ctl({"bind", "hangup"}).status, 0);
    for (int i = 0; i < 50 && State().find("in_call=0") == std::string::npos; ++i) std::this_thread::sleep_for(100ms);
}

TEST_F(AccessCtl, ExitStatusSaysWhetherAPhoneRuns) {
    up::SpawnOptions spawn;
    spawn.argv = {PELMORA_CTL_PROGRAM, "state"};
    const std::string empty = folder_ + "/empty-run";
    fs::create_directories(empty);
    // A runtime folder is meant to be open to its owner alone; create_directories would leave the
    // mode to the umask.
    fs::permissions(empty, fs::perms::owner_all);
    spawn.extraEnvironment = {"XDG_RUNTIME_DIR=" + empty};
    spawn.outputFile = folder_ + "/ctl-none.log";
    // Status 2 means no phone was found in the runtime folder, against 1 for an unknown command.
    EXPECT_EQ(up::ChildProcess::Spawn(spawn, nullptr)->Wait(10s), 2);
    EXPECT_EQ(Ctl({"frobnicate"}).status, 1);
    EXPECT_EQ(Ctl({"--help"}).status, 0);
    EXPECT_NE(Ctl({"--help"}).out.find("redial-list"), std::string::npos);
}

// Every local socket the phone listens on sits where only its user can reach it.
TEST_F(AccessCtl, ListeningSocketsAreClosedToOtherUsers) {
    // The phone's descriptors give the inodes of its sockets, and /proc/net/unix gives the flags
    // and path for each inode. Joining the two picks out this process's listeners.
    std::set<std::string> inodes;
    const fs::path fds = "/proc/" + std::to_string(phone_->pid()) + "/fd";
    for (const auto& fd : fs::directory_iterator(fds)) {
        // A descriptor can close between the listing and this read; the error then leaves an empty
        // target, which is passed over.
        std::error_code ec;
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        // "socket:[12345]" has 14 characters: skipping 8 and taking 14 - 9 = 5 leaves "12345".
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/net/unix");
    std::string line;
    // Skips the table's heading.
    std::getline(table, line);
    int listening = 0;
    while (std::getline(table, line)) {
        char path[512] = "";
        unsigned long flags = 0, inode = 0;
        // Skipped fields do not count, so 2 means flags and inode were read. An unnamed socket has
        // no path field, and path then stays empty.
        if (std::sscanf(line.c_str(), "%*s %*s %*s %lx %*s %*s %lu %511s", &flags, &inode, path) < 2) continue;
        if (!inodes.contains(std::to_string(inode)) || !(flags & 0x10000)) continue;  // __SO_ACCEPTCON
        ++listening;
        ASSERT_NE(path[0], '@') << "an abstract socket is open to every user: " << path;
        ASSERT_NE(path[0], '\0') << "a listening socket without a path";
        // The name it was bound to: endpoints are bound under a hidden name and then renamed.
        struct stat folderStat {};
        ASSERT_EQ(stat(fs::path(path).parent_path().c_str(), &folderStat), 0) << path;
        EXPECT_EQ(folderStat.st_uid, getuid());
        // Tests the folder's mode rather than the socket's: 0700 & 0077 is 0, while 0750 would
        // leave 050 and fail.
        EXPECT_EQ(folderStat.st_mode & 0077, 0u) << path;
    }
    // Without this the test would pass even if no socket had been matched.
    EXPECT_GE(listening, 1);
}

// Last, as it ends the suite's phone: closing it tells the bound client, which then ends.
TEST_F(AccessCtl, ClosingThePhoneTellsTheBoundClient) {
    up::ChildProcess watcher = Start({"bind", "watch"});
    Output watched(watcher.stdoutFd());
    ASSERT_EQ(watched.Line(5s), "2");
    kill(phone_->pid(), SIGTERM);
    std::optional<std::string> line;
    // Passes over other state lines. If none comes for 15 s or the output ends, line is empty and
    // the next check fails.
    while ((line = watched.Line(15s)) && *line != "closed") {}
    EXPECT_EQ(line, "closed");
    EXPECT_EQ(watcher.Wait(5s), 0);
}

}  // namespace
