// Hosts-file lines for the service's secure SIP names, in a file of the test's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/settings_store.h"
#include "service/discovery_answer.h"
#include "service/hosts_file.h"
#include "service/service_request.h"
#include "support/private_home.h"

namespace {

std::string Read(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

class HostsFileTest : public ::testing::Test {
protected:
    PrivateHome home;
    std::filesystem::path hosts = home.root() / "hosts";
};

TEST_F(HostsFileTest, FirstUpdateAddsTlsAndSslLinesAndKeepsComments)
{
    Write(hosts, "# _sip._tls sip.pelmora.example comment\n127.0.0.1\tlocalhost\n");
    UpdateHostsFile({{"sip.pelmora.example", "10.1.1.1"}, {"gw.pelmora.example", "10.1.1.2"}}, hosts.string());
    EXPECT_EQ(Read(hosts),
              "# _sip._tls sip.pelmora.example comment\n127.0.0.1\tlocalhost\n"
              "10.1.1.1\t_sip._tls.sip.pelmora.example\n10.1.1.1\t_sip._ssl.sip.pelmora.example\n"
              "10.1.1.2\t_sip._tls.gw.pelmora.example\n10.1.1.2\t_sip._ssl.gw.pelmora.example\n");
    EXPECT_EQ(SettingsStore::GetString("Network", "sip.pelmora.example", ""), "10.1.1.1");
    EXPECT_EQ(SettingsStore::GetInt("Network", "SSL Hosts", 0), 1);

    // The same answer again changes nothing; a new address replaces both lines in place.
    const std::string before = Read(hosts);
    UpdateHostsFile({{"sip.pelmora.example", "10.1.1.1"}, {"gw.pelmora.example", "10.1.1.2"}}, hosts.string());
    EXPECT_EQ(Read(hosts), before);
    UpdateHostsFile({{"sip.pelmora.example", "10.9.9.9"}}, hosts.string());
    EXPECT_EQ(Read(hosts),
              "# _sip._tls sip.pelmora.example comment\n127.0.0.1\tlocalhost\n"
              "10.9.9.9\t_sip._tls.sip.pelmora.example\n10.9.9.9\t_sip._ssl.sip.pelmora.example\n"
              "10.1.1.2\t_sip._tls.gw.pelmora.example\n10.1.1.2\t_sip._ssl.gw.pelmora.example\n");
}

TEST_F(HostsFileTest, MissingFileGetsEveryLineEvenWhenNothingChanged)
{
    SettingsStore::WriteInt("Network", "SSL Hosts", 1);
    SettingsStore::WriteString("Network", "sip.pelmora.example", "10.1.1.1");
    UpdateHostsFile({{"sip.pelmora.example", "10.1.1.1"}}, hosts.string());
    EXPECT_EQ(Read(hosts), "10.1.1.1\t_sip._tls.sip.pelmora.example\n10.1.1.1\t_sip._ssl.sip.pelmora.example\n");
    // A new file gets ordinary permissions; a rewritten one keeps its own.
    using std::filesystem::perms;
    const perms created = std::filesystem::status(hosts).permissions();
    EXPECT_EQ(created & (perms::set_uid | perms::set_gid | perms::sticky_bit | perms::others_write), perms::none);
    std::filesystem::permissions(hosts, perms::owner_read | perms::owner_write | perms::group_read);
    SettingsStore::WriteString("Network", "sip.pelmora.example", "10.1.1.9");
    UpdateHostsFile({{"sip.pelmora.example", "10.1.1.1"}}, hosts.string());
    EXPECT_EQ(std::filesystem::status(hosts).permissions(), perms::owner_read | perms::owner_write | perms::group_read);
}

TEST_F(HostsFileTest, FileThatCannotBeWrittenIsLeftAloneAndSettingsStay)
{
    // A folder in place of the file, and a file in a folder that does not exist.
    const std::filesystem::path folder = home.root() / "folder";
    std::filesystem::create_directory(folder);
    UpdateHostsFile({{"sip.pelmora.example", "10.1.1.1"}}, folder.string());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    const std::filesystem::path absent = home.root() / "absent" / "hosts";
    UpdateHostsFile({{"gw.pelmora.example", "10.1.1.2"}}, absent.string());
    EXPECT_FALSE(std::filesystem::exists(absent.parent_path()));
    EXPECT_EQ(SettingsStore::GetString("Network", "sip.pelmora.example", ""), "10.1.1.1");
    EXPECT_EQ(SettingsStore::GetString("Network", "gw.pelmora.example", ""), "10.1.1.2");
}

// A file that may be written in a folder that may not: it is never truncated and rewritten in
// place (a crash there would leave it empty); the update is skipped. Run by a child without the
// rights (root is made "nobody" there, as root may write anywhere).
TEST_F(HostsFileTest, FileInAFolderThatCannotBeWrittenIsNeverRewrittenInPlace)
{
    namespace fs = std::filesystem;
    const fs::path folder = home.root() / "etc";
    fs::create_directory(folder);
    const fs::path file = folder / "hosts";
    Write(file, "127.0.0.1\tlocalhost\n");
    fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(home.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        // The file itself can be written: only the folder stands in the way.
        if (access(file.c_str(), W_OK) != 0) _exit(4);
        _exit(ReplaceFileContents(file.string(), "10.1.1.1\t_sip._tls.sip.pelmora.example\n") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced although the folder is not writable; 3: no other user; 4: file not writable";
    EXPECT_EQ(Read(file), "127.0.0.1\tlocalhost\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a temporary file is left";
}

TEST_F(HostsFileTest, AnswerEntriesWithNewlinesOrBadAddressesWriteNothingOfThem)
{
    ServiceRequest answer;
    answer.body = "HOSTS[4;evil.example:1.2.3.4\n6.6.6.6 bank.example;ok.example:not-an-address;"
                  "x\ty.example:1.1.1.1;good.example:10.0.0.7]";
    const DiscoveryAnswer read = ReadDiscoveryAnswer(answer);
    UpdateHostsFile(read.hosts, hosts.string());
    EXPECT_EQ(Read(hosts), "10.0.0.7\t_sip._tls.good.example\n10.0.0.7\t_sip._ssl.good.example\n");
    EXPECT_EQ(SettingsStore::GetString("Network", "evil.example", "none"), "none");
}

}  // namespace
