/*
 * Checks Protect and Unprotect with the key kept in a file: round trips, altered text, file modes,
 * replaced and linked key files, processes racing to create the key, and session buses that do not
 * answer. A PrivateHome has to exist before the first Protect call, because the key is looked up
 * below its data folder, and creating a second one moves the lookup there. The small helpers
 * locate, plant and inspect the key file around those calls. The last test stands apart and
 * compares RootVolumeSerial with the output of stat.
 */
#include "protect/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/dead_socket.h"
#include "support/private_home.h"

using namespace platform::protect;
namespace fs = std::filesystem;

namespace {

fs::path KeyFile(const PrivateHome& home) { return home.data() / "Zephlin" / "protection.key"; }

// lstat looks at the path itself and would not follow a link to its target. The mask drops the
// file type bits and keeps only the mode.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

TEST(Protect, RoundTripsSecretsOfEveryShape) {
    PrivateHome home;
    // The explicit length is needed because construction from the bare literal would stop at the
    // first zero byte. 12 covers the eleven characters and the literal's closing NUL, so the
    // secret also ends in a zero byte.
    const std::string binary("a\0b\xff\x01 \"end\"", 12);
    for (const std::string& secret : {std::string(), std::string("1234"), binary, std::string(5000, 'x')}) {
        const auto text = Protect(secret);
        ASSERT_TRUE(text) << secret.size();
        EXPECT_TRUE(IsProtectedForm(*text));
        EXPECT_TRUE(text->starts_with("PLMP1:"));
        // An empty string is found in any text at position 0, so for the empty secret a control
        // character is searched for instead.
        EXPECT_EQ(text->find(secret.empty() ? "\x01" : secret), std::string::npos) << "secret visible";
        EXPECT_EQ(Unprotect(*text), secret);
    }
    // A fresh nonce each time: equal secrets do not give equal texts.
    EXPECT_NE(Protect("1234"), Protect("1234"));
}

TEST(Protect, RejectsTamperedOrForeignText) {
    PrivateHome home;
    const std::string text = *Protect("my PIN 4711");
    // Starts behind the six characters of "PLMP1:". A step of 3 through base64 groups of four
    // reaches each position of a group in turn.
    for (size_t i = 6; i < text.size(); i += 3) {
        std::string bad = text;
        // Picks a letter that differs from the present one, so every round really changes the
        // text.
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(Unprotect(bad)) << "changed at " << i;
    }
    // Four characters are one whole base64 group, so the rest still decodes and the refusal has to
    // come from the check of the content.
    EXPECT_FALSE(Unprotect(text.substr(0, text.size() - 4)));
    EXPECT_FALSE(Unprotect("PLMP1:"));
    EXPECT_FALSE(Unprotect("PLMP1:!!!not base64!!!"));
    EXPECT_FALSE(Unprotect("PLMP2:" + text.substr(6)));
    EXPECT_FALSE(Unprotect("0x3132"));  // the legacy form is read elsewhere, never here
    EXPECT_FALSE(IsProtectedForm("0x3132"));
    EXPECT_FALSE(IsProtectedForm("plain password"));
}

TEST(Protect, KeyFileIsPrivateAndOutsideTheSettings) {
    PrivateHome home;
    ASSERT_TRUE(Protect("secret"));
    ASSERT_TRUE(fs::exists(KeyFile(home)));
    EXPECT_EQ(ModeOf(KeyFile(home)), 0600u);
    EXPECT_EQ(ModeOf(KeyFile(home).parent_path()), 0700u);
    EXPECT_EQ(ReadAll(KeyFile(home)).size(), 65u);  // 64 hex digits and a line end
    EXPECT_TRUE(fs::is_empty(home.config()));
}

TEST(Protect, DefaultsToHomeLocalShareWithoutXdgDataHome) {
    PrivateHome home;
    home.Set("XDG_DATA_HOME", std::nullopt);
    ASSERT_TRUE(Protect("secret"));
    EXPECT_TRUE(fs::exists(home.root() / ".local/share/Zephlin/protection.key"));
}

TEST(Protect, AnotherKeyCannotUnprotect) {
    PrivateHome home;
    const std::string text = *Protect("secret");

    PrivateHome other;  // another user's key file
    fs::create_directories(KeyFile(other).parent_path());
    // A well-formed key with different digits. Protect works with it below, so the refusal of the
    // first text is due to the key's value and not to a broken file.
    WriteAll(KeyFile(other), std::string(64, 'a') + "\n");
    chmod(KeyFile(other).c_str(), 0600);
    EXPECT_FALSE(Unprotect(text));
    const std::string otherText = *Protect("secret");
    EXPECT_EQ(ReadAll(KeyFile(other)), std::string(64, 'a') + "\n") << "an existing key is kept";

    // Leads the lookup back to the first folder while the second home still exists. The results
    // now swap: the first text opens and the other does not.
    home.Set("XDG_DATA_HOME", home.data().string());
    EXPECT_EQ(Unprotect(text), "secret");
    EXPECT_FALSE(Unprotect(otherText));
}

TEST(Protect, UnsafeKeyFilesAreNotTrusted) {
    PrivateHome home;
    fs::create_directories(KeyFile(home).parent_path());
    // A key file readable by others is tightened before use.
    WriteAll(KeyFile(home), std::string(64, 'b') + "\n");
    chmod(KeyFile(home).c_str(), 0644);
    const auto text = Protect("secret");
    ASSERT_TRUE(text);
    EXPECT_EQ(ModeOf(KeyFile(home)), 0600u);

    // A key file that is a link to somewhere else is refused, and so is protection.
    PrivateHome linked;
    fs::create_directories(KeyFile(linked).parent_path());
    // The link points to a valid key, the very one that text was protected with. Only the link
    // itself can therefore be the reason for both refusals.
    fs::create_symlink(KeyFile(home), KeyFile(linked));
    EXPECT_FALSE(Protect("secret"));
    EXPECT_FALSE(Unprotect(*text));
}

TEST(Protect, ProcessesStartingTogetherAgreeOnOneKey) {
    PrivateHome home;
    constexpr int kChildren = 6;
    int fds[kChildren][2];
    for (auto& fd : fds) {
        ASSERT_EQ(pipe(fd), 0);
        if (fork() == 0) {
            const auto text = Protect("shared");
            const std::string out = text ? *text : "";
            // If Protect fails, the child writes nothing and the parent's read reports it. _exit
            // skips the exit handlers and stdio buffers inherited from the test process.
            _exit(write(fd[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1);
        }
        // With this end closed, the parent's read returns 0 when a child exits without writing,
        // instead of blocking. It also keeps later children from inheriting it.
        close(fd[1]);
    }
    for (auto& fd : fds) {
        char buffer[256];
        const ssize_t n = read(fd[0], buffer, sizeof buffer);
        close(fd[0]);
        ASSERT_GT(n, 0);
        // The parent opens all six texts with the one key it finds, so a child that had used a key
        // of its own would show up here.
        EXPECT_EQ(Unprotect(std::string(buffer, static_cast<size_t>(n))), "shared");
    }
    // Collects every child; wait answers -1 once none is left.
    while (wait(nullptr) > 0) {}
}

TEST(Protect, UnreachableSessionBusFallsBackAtOnce) {
    PrivateHome home;
    // A bus socket nobody listens on: refused at once, the key file is used.
    const fs::path dead = home.runtime() / "bus";
    ASSERT_TRUE(MakeDeadSocket(dead));
    for (const std::string& address : {"unix:path=" + dead.string(), std::string("unix:abstract=pelmora-none"),
                                      std::string("unix:path=/nonexistent/bus")}) {
        home.Set("DBUS_SESSION_BUS_ADDRESS", address);
        const auto start = std::chrono::steady_clock::now();
        const auto text = Protect("secret");
        ASSERT_TRUE(text) << address;
        EXPECT_EQ(Unprotect(*text), "secret");
        // The limit covers Protect and Unprotect together, so neither may sit out a long
        // connection timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << address;
    }
    EXPECT_TRUE(fs::exists(KeyFile(home)));
}

TEST(Protect, RootVolumeSerialIsTheRootFileSystemId) {
    // Independent reading: stat(1) prints the id's first word, then its second, as 16 hex digits.
    FILE* pipe = popen("stat -f -c %i /", "r");
    ASSERT_NE(pipe, nullptr);
    char text[64] = {};
    ASSERT_NE(fgets(text, sizeof text, pipe), nullptr);
    pclose(pipe);
    // The first word is the upper half of the number: 0123456789abcdef gives 0x01234567. A first
    // word with its top bit set becomes a negative serial.
    const auto fsid = std::stoull(text, nullptr, 16);
    EXPECT_EQ(RootVolumeSerial(), static_cast<int32_t>(static_cast<uint32_t>(fsid >> 32)));
}
