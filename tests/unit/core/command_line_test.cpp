/*
 * Checks how a command line and the option files it names fill StartParameters. Parse runs
 * ParseCommandLine on fresh parameters and counts the messages it reports; an -F option makes the
 * parser read a file into the same parameters. The OptionFile tests write such files into a folder
 * of their own and pass them through -F, or call ReadOptionFile directly where only the file's
 * content matters.
 */
#include "core/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Parsed {
    StartParameters parameters;
    int messages = 0;
};

// Starts from default parameters on each call, so nothing carries over between cases, and checks
// the text of each message as well as counting them.
Parsed Parse(const std::string& commandLine)
{
    Parsed parsed;
    ParseCommandLine(commandLine, parsed.parameters, [&](const std::string& text) {
        EXPECT_EQ(text, "Unrecognized Command Line Parameter.");
        ++parsed.messages;
    });
    return parsed;
}

TEST(CommandLine, OptionTable)
{
    // Options start with "-" or "/", in either letter case, and a value runs up to the next white
    // space, so "-N 20" leaves the number empty. An unknown option gives one message and reading
    // goes on, but a word that is no option ends it silently: "number -A" does not set autoCall.
    // In "-Xmore -A" both happen: one message for X, then "more" ends the reading.
    struct Case {
        const char* commandLine;
        const char* number;
        const char* account;
        const char* pin;
        bool autoCall;
        bool unattended;
        int messages;
    } cases[] = {
        {"", "", "", "", false, false, 0},
        {"-N0044", "0044", "", "", false, false, 0},
        {"-n0044 -a", "0044", "", "", true, false, 0},
        {"/N0044 /A", "0044", "", "", true, false, 0},
        {"-N0044 20", "0044", "", "", false, false, 0},
        {"-N 20", "", "", "", false, false, 0},
        {"-A-N1", "", "", "", true, false, 0},
        {"-A -N1", "1", "", "", true, false, 0},
        {"-A\t\r\n\f-N1", "1", "", "", true, false, 0},
        {"/B123456789012 /P1234 /T /N+442079460000", "+442079460000", "123456789012", "1234", false, true, 0},
        {"-X -A", "", "", "", true, false, 1},
        {"-X -Y -N5", "5", "", "", false, false, 2},
        {"-Xmore -A", "", "", "", false, false, 1},
        {"-", "", "", "", false, false, 1},
        {"number -A", "", "", "", false, false, 0},
        {"-N1 -N2", "2", "", "", false, false, 0},
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(c.commandLine);
        EXPECT_EQ(parsed.parameters.startNumber, c.number) << c.commandLine;
        EXPECT_EQ(parsed.parameters.startAccount, c.account) << c.commandLine;
        EXPECT_EQ(parsed.parameters.startPin, c.pin) << c.commandLine;
        EXPECT_EQ(parsed.parameters.autoCall, c.autoCall) << c.commandLine;
        EXPECT_EQ(parsed.parameters.unattended, c.unattended) << c.commandLine;
        EXPECT_EQ(parsed.messages, c.messages) << c.commandLine;
    }
}

TEST(CommandLine, NumericOptions)
{
    // Times are given in seconds and kept in milliseconds, so -R12 becomes 12000. The -S value is
    // not scaled and may be negative.
    Parsed parsed = Parse("-R12 -C7 -U30 -S-1 -D");
    EXPECT_EQ(parsed.parameters.ringTime, 12000);
    EXPECT_EQ(parsed.parameters.talkTime, 7000);
    EXPECT_EQ(parsed.parameters.attemptTime, 30000);
    EXPECT_EQ(parsed.parameters.serviceRetry, -1);
    EXPECT_TRUE(parsed.parameters.endWithoutNetwork);

    parsed = Parse("");
    EXPECT_EQ(parsed.parameters.ringTime, 5000);
    EXPECT_EQ(parsed.parameters.talkTime, 5000);
    EXPECT_EQ(parsed.parameters.attemptTime, 0);
    EXPECT_EQ(parsed.parameters.serviceRetry, 0);

    // A value without digits gives 0, not the default of 5000. One that is too large stops at
    // INT32_MAX instead of overflowing, and "3x" counts up to its last digit.
    parsed = Parse("-Rabc -C99999999999 -S3x");
    EXPECT_EQ(parsed.parameters.ringTime, 0);
    EXPECT_EQ(parsed.parameters.talkTime, INT32_MAX);
    EXPECT_EQ(parsed.parameters.serviceRetry, 3);
}

TEST(CommandLine, ParsingClearsOnlyTheCredentialsAndNumber)
{
    StartParameters parameters;
    parameters.startNumber = "old";
    parameters.startPin = "old";
    parameters.autoCall = true;
    // An empty line reports nothing, so no callback is needed. The autoCall flag survives, which
    // means that parameters used again keep options from an earlier parse.
    ParseCommandLine("", parameters, nullptr);
    EXPECT_EQ(parameters.startNumber, "");
    EXPECT_EQ(parameters.startPin, "");
    EXPECT_TRUE(parameters.autoCall);
}

class OptionFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/core-optfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& content)
    {
        std::string path = (folder_ / "options.txt").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the parser opens it. Binary mode keeps the line ends and zero bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path folder_;
};

TEST_F(OptionFile, CommentNumberAndAutoCall)
{
    // Neither the number nor the "ad" in the comment line counts. Blanks around the value are
    // dropped, but the one inside it stays.
    Parsed parsed = Parse("-F" + Write("// pn=999 ad\r\n  pn= 0044 123 \r\nad\r\n"));
    EXPECT_EQ(parsed.parameters.startNumber, "0044 123");
    EXPECT_TRUE(parsed.parameters.autoCall);
    EXPECT_EQ(parsed.messages, 0);
}

TEST_F(OptionFile, CommentAloneSetsNothing)
{
    // The comment needs no blank after the slashes, names may be in capitals, and the last line
    // counts without a line end.
    Parsed parsed = Parse("-F" + Write("//AD\nPN=12"));
    EXPECT_EQ(parsed.parameters.startNumber, "12");
    EXPECT_FALSE(parsed.parameters.autoCall);
}

TEST_F(OptionFile, MissingFileIsIgnored)
{
    Parsed parsed = Parse("-F" + (folder_ / "none.txt").string() + " -N5");
    EXPECT_EQ(parsed.parameters.startNumber, "5");
    // An -F without a name is still a known option, so there is no message.
    parsed = Parse("-F");
    EXPECT_EQ(parsed.messages, 0);
    parsed = Parse("-F" + folder_.string() + " -N6");  // a folder, not a file
    EXPECT_EQ(parsed.parameters.startNumber, "6");
}

TEST_F(OptionFile, APipeIsNotWaitedFor)
{
    // A pipe whose writer stays open would keep a reader waiting for ever.
    const std::filesystem::path pipe = folder_ / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened for reading and writing, the pipe does not wait for a partner, and its write end
    // stays open, so a reader would never meet the end of the file.
    const int writer = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "pn=123\n", 7), 7);
    Parsed parsed = Parse("-F" + pipe.string() + " -N6");
    // The -N6 stands after the pipe, so a 6 shows that parsing went on past it.
    EXPECT_EQ(parsed.parameters.startNumber, "6");
    close(writer);
}

TEST_F(OptionFile, LongLinesAreCutAndBinaryIsHarmless)
{
    // 1023 characters of a line are read; the rest of that line is dropped, so the "AD" beyond
    // the cut does not count.
    std::string longLine = "PN=" + std::string(1020, '7') + std::string(5000, 'x') + "AD\n";
    StartParameters parameters;
    ReadOptionFile(Write(longLine), parameters);
    // "PN=" takes three of the 1023 characters, which leaves exactly the 1020 sevens.
    EXPECT_EQ(parameters.startNumber, std::string(1020, '7'));
    EXPECT_FALSE(parameters.autoCall);

    // A zero byte ends the text of its line: the first and third lines count as empty, and the
    // last gives 42 without its "AD".
    static const char bytes[] = "\0\xff\xfe\x01PN=\n\0AD\npn=42\0AD\n";
    // The explicit length keeps the zero bytes inside; the minus one drops the terminator of the
    // literal.
    std::string binary(bytes, sizeof bytes - 1);
    parameters = {};
    ReadOptionFile(Write(binary), parameters);
    EXPECT_EQ(parameters.startNumber, "42");
    EXPECT_FALSE(parameters.autoCall);
}

}  // namespace
