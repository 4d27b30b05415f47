/*
 * Writes log lines in a private current directory and compares the files byte for byte. Tests that
 * need a known time pass it to WriteUserLogText; the others use WriteUserLog, which takes a
 * format, and find the file by listing the folder. The failure cases put a file in the folder's
 * place, use an account with a path in it, and fill a small disk, to show that logging fails
 * quietly and in whole lines.
 */
#include "core/user_log.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_settings.h"

namespace {

// Runs in its own current directory, as the log folder lies below it.
class UserLogTest : public TempSettingsTest {
protected:
    void SetUp() override
    {
        // The base comes first, as root() has no folder to name before it.
        TempSettingsTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root());
    }
    void TearDown() override
    {
        // The process leaves the private folder before the base gives it up.
        std::filesystem::current_path(previous_);
        TempSettingsTest::TearDown();
    }
    static std::string Read(const std::filesystem::path& path)
    {
        // Binary, so that line ends are compared as stored. A file that cannot be opened reads as
        // empty text.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path previous_;
};

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Lets mktime find out whether summer time applies, so the hour given is the hour the log
    // shows.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST_F(UserLogTest, FileNameAndLineFormat)
{
    std::time_t when = LocalTime(2007, 5, 21, 9, 3, 7);
    WriteUserLogText("123456789012", "LGI", when);
    WriteUserLogText("123456789012", "RNG,+442079460000", when + 1);
    WriteUserLogText("999", "LGI", when);
    // The name is the account and the date as two-digit year, month and day. The second call came
    // one second later and was appended to the same file.
    EXPECT_EQ(Read(root() / "Logs" / "123456789012_07_05_21.txt"), "09:03:07,LGI\r\n09:03:08,RNG,+442079460000\r\n");
    EXPECT_EQ(Read(root() / "Logs" / "999_07_05_21.txt"), "09:03:07,LGI\r\n");
    EXPECT_EQ(std::filesystem::current_path(), root());
}

TEST_F(UserLogTest, FormattedTextIsCutAt255Characters)
{
    std::string longField(400, 'x');
    WriteUserLog("1", "BAL,%s,%s", "1.00", longField.c_str());
    // The name holds today's date, so the file is found by listing; there must be exactly one for
    // the next line to pick the right one.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(root() / "Logs"), {}), 1);
    std::string content = Read(std::filesystem::directory_iterator(root() / "Logs")->path());
    // Nine characters for the time and its comma, 255 of text, two for the line end. "BAL,1.00,"
    // takes 9 of the 255, so 246 of the 400 x remain. The limit leaves the time and the line end
    // whole.
    ASSERT_EQ(content.size(), 9 + 255 + 2);
    EXPECT_EQ(content.substr(8, 10), ",BAL,1.00,");
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
}

TEST_F(UserLogTest, UnwritableFolderLosesTheLineQuietly)
{
    // The stream is a temporary, so the file is written and closed before the next line.
    std::ofstream("Logs") << "a file where the folder should be";
    WriteUserLog("1", "LGO");
    EXPECT_TRUE(std::filesystem::is_regular_file(root() / "Logs"));

    std::filesystem::remove(root() / "Logs");
    WriteUserLog("../escape", "LGO");
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("escape")) << entry.path();
    // The line is not lost: it went into one file inside Logs, so the account's path part did not
    // lead out of the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root() / "Logs"), {}), 1);
}

TEST_F(UserLogTest, AFullDiskLosesWholeLinesAndTheNextLineIsWholeAgain)
{
    const std::filesystem::path disk = root() / "small";
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root and mount rights)";
    // The log folder lies below the current directory, so this moves logging onto the small disk.
    std::filesystem::current_path(disk);
    {
        std::ofstream filler("filler", std::ios::binary);
        // Takes 40 of the 64 KB, which leaves room for only part of the lines below.
        filler << std::string(40 * 1024, 'f');
    }
    std::filesystem::path file;
    // Each line takes 70 bytes: 9 for the time, 7 for "RNG,+44", 11 digits, a comma, 40 letters
    // and the line end. 2000 of them need 140,000 bytes, far more than the disk holds.
    for (int i = 0; i < 2000; ++i) WriteUserLog("1", "RNG,+44%011d,%s", i, std::string(40, 'n').c_str());
    for (const auto& entry : std::filesystem::directory_iterator(disk / "Logs")) file = entry.path();
    const std::string full = Read(file);
    ASSERT_FALSE(full.empty());
    const size_t lineLength = full.find("\r\n") + 2;  // every line has the same length
    EXPECT_LT(full.size(), 2000 * lineLength) << "the disk was never full";
    EXPECT_EQ(full.size() % lineLength, 0u) << "a half line was left";
    EXPECT_EQ(full.substr(full.size() - 2), "\r\n");

    // Gives the room back, so the next line can be written in full and must follow directly on the
    // last whole one.
    std::filesystem::remove(disk / "filler");
    WriteUserLog("1", "LGO");
    const std::string after = Read(file);
    EXPECT_EQ(after.substr(0, full.size()), full);
    // Skips the eight characters of the time, which the test cannot know.
    EXPECT_EQ(after.substr(full.size() + 8), ",LGO\r\n");
    // The process leaves the disk before it is detached.
    std::filesystem::current_path(root());
    ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
