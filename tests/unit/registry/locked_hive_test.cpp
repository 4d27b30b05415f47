// A program that defers its writes (as the phone does) while another process holds the settings
// hive's write lock: its changes are read back at once in the program, reach the database in
// order once the lock is free, and other processes read them then; a write made without the lock
// is read by other processes at once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "registry/registry.h"
#include "support/private_settings.h"
#include "support/settings_lock.h"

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

    SettingsLock other;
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

// A message to another process waits for the changes it announces: the task runs once the other
// process reads them (at once when nothing waits), and a later change of the same value waits
// behind it instead of overtaking it.
TEST(LockedHive, ATaskForTheKeptChangesRunsOnceOtherProcessesReadThem)
{
    PrivateSettings home;
    DeferWritesWhenLocked();
    Key callList = *Key::Create(Hive::CurrentUser, kCallList);
    std::thread::id ranOn;
    WhenWritten([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id()) << "nothing waited: at once, here";

    SettingsLock other;
    ASSERT_TRUE(other.holding());
    ASSERT_TRUE(callList.SetString("FA", "first"));
    std::atomic<bool> ran{false};
    std::string seenByTheOtherProgram;
    WhenWritten([&] {
        seenByTheOtherProgram = ExportedByTheOtherProgram();
        ran = true;
    });
    ASSERT_TRUE(callList.SetString("FA", "second"));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(ran) << "ran while the change was still held back";
    EXPECT_EQ(callList.GetString("FA"), "second");

    ASSERT_TRUE(other.Release());
    ASSERT_TRUE(FlushDeferredWrites(30s));
    EXPECT_TRUE(ran);
    EXPECT_NE(seenByTheOtherProgram.find("\"FA\"=\"first\""), std::string::npos) << seenByTheOtherProgram;
    EXPECT_NE(ExportedByTheOtherProgram().find("\"FA\"=\"second\""), std::string::npos);
}
