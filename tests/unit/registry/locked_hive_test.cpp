// A program that defers its writes (as the phone does) while another process holds the settings
// hive's write lock: its changes are read back at once in the program, reach the database in
// order once the lock is free, and other processes read them then; a write made without the lock
// is read by other processes at once.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "registry/registry.h"
#include "support/private_settings.h"

namespace {

using namespace platform::reg;
using namespace std::chrono_literals;

constexpr const char* kAudio = "Software\\Zephlin\\Pelmora\\Audio";
constexpr const char* kPopups = "Software\\Zephlin\\Pelmora\\Popups";
constexpr const char* kCallList = "Software\\Zephlin\\Pelmora\\Call List";

// The application key as the other program (pelmora-reg) reads it from the database.
std::string ExportedByTheOtherProgram()
{
    const std::string command = std::string("'") + PELMORA_REG + "' export 'HKCU\\Software\\Zephlin\\Pelmora' -";
    std::string text;
    if (FILE* out = popen(command.c_str(), "r")) {
        char chunk[512];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
            text.append(chunk, n);
        pclose(out);
    }
    return text;
}

// Another program holding the hive's write lock (sqlite3 in an exclusive transaction) until
// Release, or until this test ends.
class LockHolder {
public:
    LockHolder()
    {
        const std::string database = SettingsFolder() + "/HKCU.db";
        const std::string mark = SettingsFolder() + "/locked";
        int in[2];
        if (pipe(in) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            close(in[1]);
            execlp("sqlite3", "sqlite3", "-batch", database.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        input_ = in[1];
        // The query after BEGIN writes the mark file once the lock is taken (its output is
        // buffered until the file is closed).
        const std::string begin = "BEGIN EXCLUSIVE;\n.output " + mark + "\nSELECT 'locked';\n.output stdout\n";
        if (pid_ < 0 || write(input_, begin.data(), begin.size()) != static_cast<ssize_t>(begin.size()))
            return;
        for (int i = 0; i < 500 && !holding_; ++i) {
            std::ifstream in(mark);
            std::string line;
            holding_ = std::getline(in, line) && line == "locked";
            if (!holding_)
                std::this_thread::sleep_for(20ms);
        }
    }
    ~LockHolder() { Release(); }

    bool holding() const { return holding_; }
    // Ends the transaction and the program; true when it ended well.
    bool Release()
    {
        if (pid_ <= 0)
            return false;
        const std::string end = "COMMIT;\n";
        bool ended = write(input_, end.data(), end.size()) == static_cast<ssize_t>(end.size());
        close(input_);
        int status = 0;
        ended = waitpid(pid_, &status, 0) == pid_ && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return ended;
    }

private:
    int input_ = -1;
    pid_t pid_ = -1;
    bool holding_ = false;
};

TEST(LockedHive, ChangesWaitForTheLockInOrderAndAreReadAtOnceMeanwhile)
{
    PrivateSettings home;
    DeferWritesWhenLocked();
    Key audio = *Key::Create(Hive::CurrentUser, kAudio);
    ASSERT_TRUE(audio.SetDword("Spk Volume", 1));
    ASSERT_TRUE(audio.SetString("Gone", "x"));
    ASSERT_TRUE(Key::Create(Hive::CurrentUser, std::string(kPopups) + "\\Old")->SetDword("cx", 1));
    // Without a lock a change is in the database when the call returns.
    const std::string before = ExportedByTheOtherProgram();
    EXPECT_NE(before.find("\"Gone\"=\"x\"\n\"Spk Volume\"=dword:00000001\n"), std::string::npos) << before;

    LockHolder other;
    ASSERT_TRUE(other.holding());
    // Each call returns while the other process still holds the lock (or this test would hang).
    std::optional<Key> callList = Key::Create(Hive::CurrentUser, kCallList);
    ASSERT_TRUE(callList);
    EXPECT_TRUE(callList->SetString("Nu0", "442079460000"));
    EXPECT_TRUE(audio.SetDword("Spk Volume", 2));
    EXPECT_TRUE(audio.SetDword("SPK VOLUME", 3));
    EXPECT_TRUE(audio.DeleteValue("Gone"));
    EXPECT_FALSE(audio.DeleteValue("Never there")) << "a missing value still fails at once";
    EXPECT_FALSE(audio.OpenChild("Missing").SetString("a", "b")) << "so does a missing key";
    EXPECT_TRUE(DeleteKeyTree(Hive::CurrentUser, kPopups));
    EXPECT_TRUE(Key::Create(Hive::CurrentUser, std::string(kPopups) + "\\New")->SetDword("cx", 5));

    // Every thread of this process reads the changes at once; other processes do not see them yet.
    auto seenHere = [&] {
        std::optional<Key> popups = Key::Open(Hive::CurrentUser, kPopups);
        return Key::Open(Hive::CurrentUser, kCallList) && callList->GetString("Nu0") == "442079460000" &&
               audio.GetDword("Spk Volume") == 3u && !audio.Get("Gone") &&
               audio.Values().size() == 1 && audio.Values()[0].name == "Spk Volume" && popups &&
               popups->SubKeys() == std::vector<std::string>{"New"} &&
               !KeyExists(Hive::CurrentUser, std::string(kPopups) + "\\Old") &&
               Key::Open(Hive::CurrentUser, std::string(kPopups) + "\\New")->GetDword("cx") == 5u;
    };
    EXPECT_TRUE(seenHere());
    bool otherThread = false;
    std::thread([&] { otherThread = seenHere(); }).join();
    EXPECT_TRUE(otherThread);
    EXPECT_EQ(ExportedByTheOtherProgram(), before);

    ASSERT_TRUE(other.Release());
    ASSERT_TRUE(FlushDeferredWrites(30s));
    EXPECT_EQ(ExportedByTheOtherProgram(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Audio]\n\"Spk Volume\"=dword:00000003\n\n"
              "[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Call List]\n\"Nu0\"=\"442079460000\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Popups]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Popups\\New]\n\"cx\"=dword:00000005\n\n");
    EXPECT_TRUE(seenHere());
}

}  // namespace
