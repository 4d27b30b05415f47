// The settings hives: typed values, names, key trees, two processes at once, damaged files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "registry/registry.h"
#include "registry/reset_notices.h"
#include "support/private_home.h"

namespace {

using namespace platform::reg;
namespace fs = std::filesystem;

// Gives each test hives of its own under a private home. Many tests also call ResetConnections
// midway, to make the library read from disk again or to have no database open across a fork.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConnections(); }
    void TearDown() override { ResetConnections(); }

    // Builds the expected folder from the private home and not from SettingsFolder, so that the
    // library's answer can be compared with it.
    fs::path Folder() const { return home_.config() / "Zephlin"; }

    PrivateHome home_;
};

// Creates a key or records a failure. EXPECT does not stop the test, so on failure the hive's root
// is returned to give the caller a key to go on with.
Key MustCreate(Hive hive, std::string_view path)
{
    std::optional<Key> key = Key::Create(hive, path);
    EXPECT_TRUE(key) << path;
    return key ? *key : *Key::Create(hive, "");
}

// Keeps the order of the values, so comparing the result also checks how they are sorted.
std::vector<std::string> Names(const std::vector<NamedValue>& values)
{
    std::vector<std::string> names;
    for (const NamedValue& value : values)
        names.push_back(value.name);
    return names;
}

TEST_F(RegistryTest, TypedValuesReadBackOnlyAsTheirOwnType)
{
    Key key = MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Audio");
    // The zero byte and the bytes above 0x7f show that binary data is not treated as text or cut
    // at a terminator.
    const std::vector<uint8_t> blob = {0, 1, 0xfe, 0xff};
    EXPECT_TRUE(key.SetString("Audio Devices", "0,0"));
    EXPECT_TRUE(key.SetString("Empty", ""));
    EXPECT_TRUE(key.SetString("Text", "Grüße \"quoted\" back\\slash"));
    EXPECT_TRUE(key.SetDword("Mic Volume", 32767));
    EXPECT_TRUE(key.SetDword("Max", 0xFFFFFFFFu));
    EXPECT_TRUE(key.SetBinary("Blob", blob));
    EXPECT_TRUE(key.SetBinary("NoBytes", {}));

    EXPECT_EQ(key.GetString("Audio Devices"), "0,0");
    // An empty string is a stored value: the getter must return "" and not the empty optional that
    // stands for a missing one.
    EXPECT_EQ(key.GetString("Empty"), "");
    EXPECT_EQ(key.GetString("Text"), "Grüße \"quoted\" back\\slash");
    EXPECT_EQ(key.GetDword("Mic Volume"), 32767u);
    EXPECT_EQ(key.GetDword("Max"), 0xFFFFFFFFu);
    EXPECT_EQ(key.GetBinary("Blob"), blob);
    EXPECT_EQ(key.GetBinary("NoBytes"), std::vector<uint8_t>());

    // A read of the wrong type answers nothing, like a missing value.
    EXPECT_FALSE(key.GetDword("Audio Devices"));
    EXPECT_FALSE(key.GetBinary("Audio Devices"));
    EXPECT_FALSE(key.GetString("Mic Volume"));
    EXPECT_FALSE(key.GetString("Blob"));
    EXPECT_FALSE(key.GetString("Missing"));
    // Get returns the value whatever its type, so a caller can find out why a typed read gave
    // nothing.
    EXPECT_EQ(key.Get("Mic Volume")->type, ValueType::Dword);

    // Writing another type replaces the value and its type.
    EXPECT_TRUE(key.SetDword("Audio Devices", 7));
    EXPECT_FALSE(key.GetString("Audio Devices"));
    EXPECT_EQ(key.GetDword("Audio Devices"), 7u);

    // A type only imported files carry keeps its raw bytes.
    Value expand{ValueType::ExpandString, "", 0, {'%', 0, 'A', 0, 0, 0}};
    EXPECT_TRUE(key.Set("Path", expand));
    EXPECT_EQ(key.Get("Path")->bytes, expand.bytes);
    EXPECT_EQ(key.Get("Path")->type, ValueType::ExpandString);

    EXPECT_TRUE(key.DeleteValue("Blob"));
    EXPECT_FALSE(key.Get("Blob"));
    // Deleting reports whether there was something to delete, so the second attempt answers false.
    EXPECT_FALSE(key.DeleteValue("Blob"));

    // The two hives are separate databases.
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, "Software\\Zephlin\\Pelmora\\Audio"));
    EXPECT_TRUE(MustCreate(Hive::LocalMachine, "Software\\Zephlin").SetDword("Machine", 1));
    EXPECT_TRUE(fs::exists(Folder() / "HKLM.db"));
    // The same path exists in both hives, yet the value written to one must not appear in the
    // other.
    EXPECT_FALSE(Key::Open(Hive::CurrentUser, "Software\\Zephlin")->Get("Machine"));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase)
{
    MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Network\\Proxy").SetDword("Status", 1);

    std::optional<Key> key = Key::Open(Hive::CurrentUser, "SOFTWARE\\zephlin\\PELMORA\\network\\PROXY");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->path(), "Software\\Zephlin\\Pelmora\\Network\\Proxy");
    EXPECT_EQ(key->GetDword("STATUS"), 1u);
    // Writing under another spelling updates the existing value; the enumeration below must still
    // give one name, "Status", in its first case.
    EXPECT_TRUE(key->SetDword("status", 2));
    EXPECT_EQ(Names(key->Values()), std::vector<std::string>{"Status"});
    EXPECT_EQ(key->GetDword("Status"), 2u);

    // Creating under another case finds the existing keys instead of making twins.
    EXPECT_EQ(Key::Create(Hive::CurrentUser, "software\\ZEPHLIN\\pelmora\\NETWORK\\New")->path(),
              "Software\\Zephlin\\Pelmora\\Network\\New");
    // New has joined Proxy under the one Network key, although it was created through an
    // upper-case path.
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Network")->SubKeys(),
              (std::vector<std::string>{"New", "Proxy"}));

    // Accented Latin and Cyrillic letters fold too.
    MustCreate(Hive::CurrentUser, "Software\\Büro\\Контакты").SetString("Ärger", "x");
    std::optional<Key> accented = Key::Open(Hive::CurrentUser, "software\\BÜRO\\КОНТАКТЫ");
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->path(), "Software\\Büro\\Контакты");
    EXPECT_EQ(accented->GetString("ärger"), "x");
}

TEST_F(RegistryTest, PathsTolerateExtraBackslashes)
{
    // Leading, doubled and trailing backslashes all vanish, so the stored path has single
    // separators and none at either end.
    EXPECT_EQ(Key::Create(Hive::CurrentUser, "\\\\Software\\\\Zephlin\\\\\\Pelmora\\")->path(),
              "Software\\Zephlin\\Pelmora");
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\\\"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "\\Software\\\\Zephlin"));
    Key pelmora = *Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora");
    // OpenChild cleans its path in the same way. It returns a handle even though Network\Proxy was
    // never created here, so a handle alone is no proof that the key exists.
    EXPECT_EQ(pelmora.OpenChild("\\Network\\\\Proxy\\").path(), "Software\\Zephlin\\Pelmora\\Network\\Proxy");
    // An empty path names the root of the hive, whose children are the top-level keys.
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "")->SubKeys(), std::vector<std::string>{"Software"});
}

TEST_F(RegistryTest, NestedKeysEnumerateAndDeleteAsATree)
{
    MustCreate(Hive::CurrentUser, "Root\\B\\C").SetString("v", "1");
    MustCreate(Hive::CurrentUser, "Root\\B\\D\\E").SetDword("v", 2);
    MustCreate(Hive::CurrentUser, "Root\\b c").SetString("v", "kept");  // shares the prefix "Root\b"
    MustCreate(Hive::CurrentUser, "Root\\BC").SetString("v", "kept");
    MustCreate(Hive::CurrentUser, "Root\\alpha");
    MustCreate(Hive::CurrentUser, "Root\\Zed");
    Key root = *Key::Open(Hive::CurrentUser, "Root");
    // A value may share its name with a subkey. This b sits beside the key B and must survive when
    // that key is deleted.
    root.SetString("b", "value");
    root.SetString("A", "value");

    // The order ignores case: a plain byte sort would put B, BC and Zed ahead of alpha. "b c"
    // comes before BC because a space sorts before a letter.
    EXPECT_EQ(root.SubKeys(), (std::vector<std::string>{"alpha", "B", "b c", "BC", "Zed"}));
    EXPECT_EQ(Names(root.Values()), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Root\\B")->SubKeys(), (std::vector<std::string>{"C", "D"}));

    // This handle is taken before the tree is deleted and is used afterwards to see what a stale
    // handle does.
    Key c = *Key::Open(Hive::CurrentUser, "Root\\B\\C");
    // Deletes B, C, D and E. Matching on the bare prefix "root\b" would also take "b c" and BC,
    // which are siblings and must stay.
    EXPECT_TRUE(DeleteKeyTree(Hive::CurrentUser, "root\\b"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Root\\B"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Root\\B\\D\\E"));
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Root\\b c")->GetString("v"), "kept");
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Root\\BC")->GetString("v"), "kept");
    EXPECT_EQ(root.SubKeys(), (std::vector<std::string>{"alpha", "b c", "BC", "Zed"}));
    EXPECT_EQ(root.GetString("b"), "value");

    // A handle on a deleted key reads nothing and cannot write; recreated, it holds no old values.
    EXPECT_FALSE(c.GetString("v"));
    EXPECT_FALSE(c.SetString("v", "again"));
    EXPECT_TRUE(c.Values().empty());
    MustCreate(Hive::CurrentUser, "Root\\B\\C");
    EXPECT_FALSE(c.GetString("v"));
    // The handle opened before the deletion works again once a key exists at its path, so it need
    // not be reopened.
    EXPECT_TRUE(c.SetString("v", "again"));

    EXPECT_FALSE(DeleteKeyTree(Hive::CurrentUser, "Root\\Nothing"));
    EXPECT_FALSE(DeleteKeyTree(Hive::CurrentUser, "\\"));  // the hive's root stays
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Root"));
}

TEST_F(RegistryTest, SettingsFolderFollowsXdgConfigHome)
{
    // The private home starts with XDG_CONFIG_HOME pointing at its config folder.
    EXPECT_EQ(SettingsFolder(), Folder().string());
    // The XDG rules demand an absolute path, so a relative one counts as unset and the folder
    // falls back to .config in the home folder.
    home_.Set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(SettingsFolder(), (home_.root() / ".config" / "Zephlin").string());
    home_.Set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(SettingsFolder(), (home_.root() / ".config" / "Zephlin").string());

    // Connections follow a changed folder without being reset.
    MustCreate(Hive::CurrentUser, "Software").SetDword("Where", 1);
    home_.Set("XDG_CONFIG_HOME", (home_.root() / "other").string());
    // The folder is worked out again on use: the lookup goes to the new, empty place and does not
    // find the key written a moment ago.
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software"));
    EXPECT_TRUE(fs::exists(home_.root() / ".config" / "Zephlin" / "HKCU.db"));
}

TEST_F(RegistryTest, FolderAndFilesAreOwnerOnly)
{
    fs::create_directories(Folder());
    // The folder exists beforehand with wider rights, so the test shows that an existing folder is
    // tightened and not just a new one created narrowly.
    fs::permissions(Folder(), fs::perms(0755));
    Key key = MustCreate(Hive::CurrentUser, "Software");
    // The write brings SQLite's log and shared-memory files into being, which the checks below
    // need.
    EXPECT_TRUE(key.SetDword("x", 1));

    auto mode = [](const fs::path& path) {
        struct stat info {};
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a lambda
        // that returns the mode.
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(Folder()), 0700u);
    EXPECT_EQ(mode(Folder() / "HKCU.db"), 0600u);
    // The log holds recently written values before they reach the main file, so it needs the same
    // narrow rights.
    EXPECT_EQ(mode(Folder() / "HKCU.db-wal"), 0600u);
    EXPECT_EQ(mode(Folder() / "HKCU.db-shm"), 0600u);
}

// Writes Prefix0, Prefix1, ... (value i = i) for the given time; -1 when any write failed.
int WriteValuesFor(const std::string& prefix, std::chrono::milliseconds duration, int maxWrites)
{
    // The key must exist already, as Open does not create it. Each caller gets its own handle in
    // its own thread or process.
    std::optional<Key> key = Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Shared");
    if (!key)
        return -1;
    auto end = std::chrono::steady_clock::now() + duration;
    int written = 0;
    // Ends at whichever limit comes first, the time or the number of writes.
    while (written < maxWrites && std::chrono::steady_clock::now() < end) {
        if (!key->SetDword(prefix + std::to_string(written), static_cast<uint32_t>(written)))
            return -1;
        // Reads back at once, so a write that reports success but is not visible to its own writer
        // counts as a failure.
        if (key->GetDword(prefix + std::to_string(written)) != static_cast<uint32_t>(written))
            return -1;
        ++written;
    }
    // The count is enough to rebuild the names: 3 means that the values 0, 1 and 2 were written
    // under this prefix.
    return written;
}

void ExpectAllValues(const std::string& prefix, int count)
{
    Key key = *Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Shared");
    // Adds up the mismatches and reports them in one line instead of one failure for each of
    // thousands of values. A missing value compares unequal to a number and so counts as lost.
    int lost = 0;
    for (int i = 0; i < count; ++i)
        lost += key.GetDword(prefix + std::to_string(i)) != static_cast<uint32_t>(i);
    EXPECT_EQ(lost, 0) << prefix << ": " << lost << " of " << count << " values lost";
}

TEST_F(RegistryTest, TwoProcessesWritingOneKeyLoseNothing)
{
    constexpr std::chrono::milliseconds kDuration{1200};
    // Bounds the work of the final check on a fast machine, where the time limit alone would allow
    // far more values.
    constexpr int kMaxWrites = 50000;
    MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Shared");
    // SQLite connections must not be carried across a fork, so both processes start without one
    // and open their own.
    ResetConnections();

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        int written = WriteValuesFor("Child", kDuration, kMaxWrites);
        // The child reports how far it got, since the parent cannot know how many writes fitted
        // into the time.
        bool sent = write(report[1], &written, sizeof written) == sizeof written;
        // _exit keeps the child from returning into the test runner and running the remaining
        // tests a second time.
        _exit(written >= 0 && sent ? 0 : 1);
    }
    // With the parent's copy of the write end closed, a child that dies without reporting makes
    // the read below return 0 instead of waiting for ever.
    close(report[1]);
    int mine = WriteValuesFor("Parent", kDuration, kMaxWrites);
    int theirs = -1;
    ASSERT_EQ(read(report[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(mine, 0);
    // A writer shut out for the whole time would have nothing to lose, so both sides must have
    // made progress before the check means anything.
    ASSERT_GT(theirs, 0);

    ExpectAllValues("Parent", mine);
    ExpectAllValues("Child", theirs);
    // The prefixes keep the two sets of names apart, so the total must be the exact sum, with
    // nothing lost and nothing extra.
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Shared")->Values().size(),
              static_cast<size_t>(mine + theirs));
}

TEST_F(RegistryTest, ThreadsWritingOneKeyLoseNothing)
{
    MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Shared");
    constexpr int kThreads = 4;
    // Sized before the threads start, so each thread writes an element of its own and the vector
    // never moves.
    std::vector<int> written(kThreads, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads are running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { written[t] = WriteValuesFor("T" + std::to_string(t) + "-", std::chrono::milliseconds(500), 20000); });
    // The counts may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_GT(written[t], 0) << "thread " << t;
        ExpectAllValues("T" + std::to_string(t) + "-", written[t]);
    }
}

TEST_F(RegistryTest, ReadsSeeWhatOtherProcessesWrite)
{
    Key key = MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Settings");
    ASSERT_TRUE(key.SetDword("DisplayBalance", 1));
    // Read twice so the answers, present and missing, are the ones this thread remembers.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(key.GetDword("DisplayBalance"), 1u);
        EXPECT_FALSE(key.GetString("Later"));
        EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Popups"));
    }
    // Dropping the connection and reading twice more repeats the experiment with answers
    // remembered from a newly opened one.
    ResetConnections();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(key.GetDword("DisplayBalance"), 1u);
        EXPECT_FALSE(key.GetString("Later"));
    }

    // The fork happens while this thread has the hive open, so the child must also cope with the
    // state it inherits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child changes each thing the parent has just read: a present value, a missing value
        // and a missing key.
        bool ok = key.SetDword("DisplayBalance", 0) && key.SetString("Later", "here") &&
                  Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Popups").has_value();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The same handle must now give new answers; a remembered value or a remembered absence would
    // fail one of these three checks.
    EXPECT_EQ(key.GetDword("DisplayBalance"), 0u);
    EXPECT_EQ(key.GetString("Later"), "here");
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Popups"));

    // Another thread's write is seen at once as well.
    std::thread([&] { EXPECT_TRUE(DeleteKeyTree(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Settings")); }).join();
    // The key was deleted on another thread, so what this thread remembers about it must be
    // dropped too.
    EXPECT_FALSE(key.GetDword("DisplayBalance"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Settings"));
}

// What the sqlite3 program prints for a query on the hive: another program that opens the
// database, reads and closes it.
std::string QueriedBySqlite(const std::string& query)
{
    // The shell sees the path in single quotes and the query in double quotes, so a query may hold
    // single quotes but no double quotes, dollar signs or backticks.
    const std::string command = "sqlite3 '" + SettingsFolder() + "/HKCU.db' \"" + query + "\"";
    std::string text;
    // If the program cannot be run, the text stays empty and the comparison in the test fails.
    if (FILE* out = popen(command.c_str(), "r")) {
        char chunk[256];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
            text.append(chunk, n);
        pclose(out);
    }
    return text;
}

// A second thread opening its connection must leave the first one's locks alone: without them
// another program closing the database takes it for unused and removes the log of later writes.
TEST_F(RegistryTest, WritesStayVisibleAfterAnotherThreadOpensTheHive)
{
    Key key = MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Audio");
    ASSERT_TRUE(key.SetString("First", "1"));
    // POSIX record locks belong to the whole process and fall when any descriptor for the file is
    // closed, so a thread that opened and closed the database file in passing would release the
    // first thread's locks.
    std::thread([&] { EXPECT_EQ(key.GetString("First"), "1"); }).join();
    // The fold column holds the name in lower case, so First is found as 'first'. When the query
    // is done, the other program closes the database, which is the moment that matters here.
    EXPECT_EQ(QueriedBySqlite("SELECT data FROM vals WHERE fold = 'first'"), "1\n");
    // This write comes after the other program has closed the database; had the log been removed,
    // it would go into a file that no one else can see.
    ASSERT_TRUE(key.SetString("Second", "2"));
    EXPECT_EQ(QueriedBySqlite("SELECT data FROM vals WHERE fold = 'second'"), "2\n");
    EXPECT_TRUE(fs::exists(SettingsFolder() + "/HKCU.db-wal")) << "the log of an open database was removed";
}

// Cuts off the second half: the header survives, but pages it accounts for are gone.
void Truncate(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

void Garble(const fs::path& file)
{
    // Replaces the content with 23000 bytes of plain text, so not even the signature of a database
    // is left.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 1000; ++i)
        out << "this is not a database ";
}

void GarbleHeader(const fs::path& file)
{
    // Opened without truncation, so the size stays the same. SQLite's signature fills the first 16
    // bytes, and just those are replaced.
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "garbage!garbage!", 16, 0), 16);
    close(fd);
}

void GarbleMiddle(const fs::path& file)
{
    std::string noise(4096, '\x5a');
    int fd = open(file.c_str(), O_WRONLY);
    // ASSERT in a helper leaves the helper and not the test, so the test goes on with an undamaged
    // file but is marked as failed.
    ASSERT_GE(fd, 0);
    // Starting at 4096 leaves the header intact: the file still looks like a database, and the
    // damage shows when its pages are read or checked.
    ASSERT_EQ(pwrite(fd, noise.data(), noise.size(), 4096), static_cast<ssize_t>(noise.size()));
    close(fd);
}

TEST_F(RegistryTest, AWriteBatchIsAppliedWholeAtCommitOrNotAtAll)
{
    Key key = MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Batch");
    ASSERT_TRUE(key.SetString("Before", "1"));
    {
        // The batch lasts until the end of this block. Writes through ordinary handles on this
        // thread fall under it without being told about it.
        WriteBatch batch(Hive::CurrentUser);
        ASSERT_TRUE(batch.ok());
        EXPECT_TRUE(key.SetString("Dropped", "x"));
        // Creating a key and deleting a tree are part of the batch as well and must work on what
        // it has not yet committed.
        EXPECT_TRUE(MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Batch\\Child").SetDword("N", 1));
        EXPECT_TRUE(DeleteKeyTree(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Batch\\Child"));
        EXPECT_EQ(key.GetString("Dropped"), "x") << "the batch's own writes are read back inside it";
    }  // ends without Commit
    EXPECT_FALSE(key.GetString("Dropped")) << "rolled back, and not answered from this thread's cache";

    // Another process reads the hive before and after the commit; its cache must not keep the old answer.
    int toChild[2], toParent[2];
    // Two pipes fix the order of events: the child says when it has read the old state, the parent
    // says when the new one is committed.
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        Key seen = *Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Batch");
        // The first read makes the child remember that Kept is missing. It then sends its byte,
        // waits for the parent's, and must find both values. The chain stops at the first step
        // that fails and turns it into exit code 1.
        bool ok = !seen.GetString("Kept") && write(toParent[1], "r", 1) == 1 && read(toChild[0], &go, 1) == 1 &&
                  seen.GetString("Kept") == "2" && seen.GetString("Also") == "3";
        _exit(ok ? 0 : 1);
    }
    char ready = 0;
    // Without this wait the commit could come before the child's first read, and no outdated
    // answer would be put to the test.
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    {
        WriteBatch batch(Hive::CurrentUser);
        EXPECT_TRUE(key.SetString("Kept", "2"));
        EXPECT_TRUE(key.SetString("Also", "3"));
        EXPECT_TRUE(batch.Commit());
    }
    // Sent after the block has ended, so the commit is complete when the child looks again.
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(key.GetString("Kept"), "2");
}

TEST_F(RegistryTest, AWriterKilledMidWriteLeavesASoundDatabase)
{
    MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Settings");
    // Leaves no connection open for the child to inherit.
    ResetConnections();
    for (int delayMs : {3, 10, 25, 60}) {
        SCOPED_TRACE(delayMs);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Key settings = *Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Settings");
            // A round writes twenty entries with the same letter, and the next round uses the next
            // one: round 0 writes a, round 1 b, round 26 a again. A mixture of two neighbouring
            // rounds would therefore show.
            for (uint32_t i = 0;; ++i) {  // until killed
                WriteBatch batch(Hive::CurrentUser);
                for (int n = 0; n < 20; ++n) settings.SetString("Entry" + std::to_string(n), std::string(300, char('a' + i % 26)));
                batch.Commit();
                settings.SetDword("Counter", i);
            }
        }
        usleep(delayMs * 1000);
        kill(child, SIGKILL);
        // Waits until the process is gone, and its file locks with it, before the database is
        // opened.
        waitpid(child, nullptr, 0);

        sqlite3* db = nullptr;
        // Opens the file with SQLite directly and read-only, so that the library cannot set a
        // damaged file aside before it has been examined.
        ASSERT_EQ(sqlite3_open_v2((SettingsFolder() + "/HKCU.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::string result;
        // A sound database answers with the single row "ok"; problems arrive as other rows and are
        // appended. If the query itself fails, the text stays empty and the check fails too.
        sqlite3_exec(db, "PRAGMA integrity_check", [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        }, &result, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(result, "ok");
        // Nothing half-written: the batch's twenty entries are all of one round.
        ResetConnections();
        Key settings = *Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Settings");
        // A child killed before its first commit leaves no entries. The loop is then skipped, as
        // nothing at all is a valid result.
        std::optional<std::string> first = settings.GetString("Entry0");
        for (int n = 1; first && n < 20; ++n) EXPECT_EQ(settings.GetString("Entry" + std::to_string(n)), first);
    }
}

TEST_F(RegistryTest, DamagedDatabaseIsKeptAsideAndAFreshOneUsed)
{
    // Each kind of damage strikes at a different point: missing pages, no database at all, a bad
    // signature, and bad pages behind a good header.
    const struct {
        const char* name;
        void (*damage)(const fs::path&);
    } cases[] = {
        {"truncated", Truncate},
        {"garbage", Garble},
        {"header overwritten", GarbleHeader},
        {"pages overwritten", GarbleMiddle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that a file set aside in one is not counted in the next.
        home_.Set("XDG_CONFIG_HOME", (home_.root() / c.name).string());
        Key fill = MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Fill");
        // At least 80000 bytes of values, enough to fill the pages that the damage functions cut
        // off or overwrite.
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(fill.SetString("Value" + std::to_string(i), std::string(200, 'a' + i % 26)));
        ResetConnections();  // the last connection folds the log into the file

        fs::path folder = SettingsFolder();
        fs::path file = folder / "HKCU.db";
        // The damage must hit the only copy of the data; a log left behind could still supply good
        // pages.
        ASSERT_FALSE(fs::exists(folder / "HKCU.db-wal"));
        c.damage(file);
        // Taken after the damage, to check later that the file set aside is the damaged one,
        // unchanged in size.
        uintmax_t damagedSize = fs::file_size(file);

        // The program goes on with an empty hive, so every setting reads its default.
        EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Fill"));
        Key fresh = MustCreate(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Version");
        EXPECT_TRUE(fresh.SetString("Serial", "4.60.EN.000.500.004"));
        EXPECT_EQ(fresh.GetString("Serial"), "4.60.EN.000.500.004");

        std::vector<fs::path> kept;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("HKCU.db.damaged-", 0) == 0)
                kept.push_back(entry.path());
        // Exactly one: the key lookup, the create and the write above all follow the damage, yet
        // the file may be set aside just once.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::file_size(kept[0]), damagedSize);
        // The next program to start hears of it, once.
        EXPECT_EQ(TakeResetNotices(), std::vector<std::string>{kept[0].string()});
        EXPECT_TRUE(TakeResetNotices().empty());

        // The new file holds up when opened again.
        ResetConnections();
        EXPECT_EQ(Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Version")->GetString("Serial"),
                  "4.60.EN.000.500.004");
        // Closes the hive in this folder before the next round points the settings elsewhere.
        ResetConnections();
    }
}

}  // namespace
