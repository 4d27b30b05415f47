// The pelmora-reg tool as scripts use it: exit codes, output, export and import of .reg files.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "registry/registry.h"
#include "support/private_home.h"

namespace {

using namespace platform::reg;
namespace fs = std::filesystem;

// Outcome of one tool run. The exit code starts at -1, which no normal exit can report since
// WEXITSTATUS yields 0 to 255; Run also uses -1 for a tool that was ended by a signal.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Returns the file byte for byte, as binary mode leaves line ends alone. A file that cannot be
// opened reads as an empty string rather than failing.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file with exactly these bytes. The length comes from the view, so the zero bytes of
// UTF-16 text are written too, and the stream closes on return, so a tool started next sees all of
// it.
void WriteFile(const fs::path& path, std::string_view data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Commands run in a separate process while the tests look at the same hives through the library,
// so both sides must agree on what is stored.
class PelmoraRegTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConnections(); }
    // GoogleTest calls this before it destroys the fixture, so the connections are closed while
    // home_ still exists.
    void TearDown() override { ResetConnections(); }

    // Runs the tool with the test's private settings folder; output is collected in files.
    ToolResult Run(const std::vector<std::string>& args)
    {
        // Files take output of any length. A pipe could fill up and block the tool while this
        // process sits in waitpid.
        fs::path out = home_.root() / "tool.out";
        fs::path err = home_.root() / "tool.err";
        pid_t child = fork();
        if (child == 0) {
            // O_TRUNC clears what the previous run left, as every run uses the same two files.
            int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            // The first entry is the program's own path by convention. The pointers refer to
            // strings owned by args, which live until execv replaces the process.
            std::vector<char*> argv{const_cast<char*>(PELMORA_REG)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            execv(PELMORA_REG, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process, and 127 is a code no test here expects, so a tool that
            // cannot start fails the checks.
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A status has an exit code only after a normal exit, hence the WIFEXITED test first. Both
        // files are read after waitpid, when the tool has finished writing.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }

    PrivateHome home_;
};

// Every value below a key, one line each, to compare whole trees.
void Dump(const Key& key, std::vector<std::string>& lines)
{
    // Values come before the key's own line and its children. The order is the one the library
    // enumerates in, so two dumps compare equal only if that order is the same as well.
    for (const NamedValue& named : key.Values()) {
        const Value& v = named.value;
        // Strings use the text field and dwords the number; any other type, ExpandString included,
        // is compared by its raw bytes.
        std::string data = v.type == ValueType::String ? v.text
                         : v.type == ValueType::Dword  ? std::to_string(v.dword)
                                                       : std::string(v.bytes.begin(), v.bytes.end());
        // The type is part of the line, so a string "2" and a dword 2 give different lines
        // although their data prints alike.
        lines.push_back(key.path() + "|" + named.name + "|" + std::to_string(static_cast<int>(v.type)) + "|" + data);
    }
    // A key without values still leaves this line, so an import that lost an empty key would show
    // up in the comparison.
    lines.push_back(key.path() + "\\");
    for (const std::string& child : key.SubKeys())
        Dump(key.OpenChild(child), lines);
}

// A missing key gives an empty list, while an existing key without values gives one line, so the
// two can be told apart.
std::vector<std::string> DumpTree(Hive hive, std::string_view path)
{
    std::vector<std::string> lines;
    if (std::optional<Key> key = Key::Open(hive, path))
        Dump(*key, lines);
    return lines;
}

// Runs one script of commands in which the order matters: later rows read, list or delete what
// earlier rows stored. The codes it pins down are 0 for done, 1 for a key or value that is not
// there, and 2 for a command that is malformed or cannot be carried out.
TEST_F(PelmoraRegTest, CommandsAnswerWithTheirExitCodes)
{
    // The two paths spell the hive differently, short here and long below, so both forms are used
    // throughout the table.
    const std::string version = "HKCU\\Software\\Zephlin\\Pelmora\\Version";
    const std::string settings = "HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Settings";
    // The export to this path starts from a key that exists, so its code 2 comes from the output
    // file and not from a missing key.
    const std::string nowhere = "/nonexistent-folder/out.reg";
    // Dwords are printed unsigned: -1000 is stored as 4294967296 - 1000 = 4294966296, and 0x2A as
    // 42. The refused numbers lie just past the limits: 4294967296 and 0x100000000 are one above
    // the largest dword, -2147483649 is one below the smallest signed one. The list row also fixes
    // the layout: subkeys first, then values sorted by name, with an empty name shown as
    // (Default).
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // nullptr: not checked
    } cases[] = {
        {{"set", version, "Serial", "--string", "4.60.EN.000.500.004"}, 0, ""},
        {{"get", "hkey_current_user\\SOFTWARE\\zephlin\\PELMORA\\Version", "SERIAL"}, 0, "4.60.EN.000.500.004\n"},
        {{"get", "\\HKCU\\\\Software\\Zephlin\\Pelmora\\Version\\", "Serial"}, 0, "4.60.EN.000.500.004\n"},
        {{"set", settings, "Package", "--dword", "0x2A"}, 0, ""},
        {{"get", settings, "package"}, 0, "42\n"},
        {{"set", settings, "MainX", "--dword", "-1000"}, 0, ""},
        {{"get", settings, "MainX"}, 0, "4294966296\n"},
        {{"set", settings, "Max", "--dword", "4294967295"}, 0, ""},
        {{"set", settings, "Blob", "--binary", "01,ab,FF"}, 0, ""},
        {{"get", settings, "Blob"}, 0, "01,ab,ff\n"},
        {{"set", settings, "", "--string", "default"}, 0, ""},
        {{"set", "HKCU\\Software\\Zephlin\\Pelmora\\Settings\\Sub", "x", "--string", "--help"}, 0, ""},
        {{"get", "HKCU\\Software\\Zephlin\\Pelmora\\Settings\\Sub", "x"}, 0, "--help\n"},
        {{"list", settings}, 0,
         "Sub\\\n(Default)\tREG_SZ\tdefault\nBlob\tREG_BINARY\t01,ab,ff\nMainX\tREG_DWORD\t4294966296\n"
         "Max\tREG_DWORD\t4294967295\nPackage\tREG_DWORD\t42\n"},
        {{"set", "HKLM\\Software\\Zephlin", "Machine", "--dword", "7"}, 0, ""},
        {{"get", "HKEY_LOCAL_MACHINE\\Software\\Zephlin", "Machine"}, 0, "7\n"},
        {{"get", "HKCU\\Software\\Zephlin", "Machine"}, 1, ""},
        // missing
        {{"get", settings, "Missing"}, 1, ""},
        {{"get", "HKCU\\No\\Such\\Key", "x"}, 1, ""},
        {{"list", "HKCU\\No\\Such\\Key"}, 1, ""},
        {{"export", "HKCU\\No\\Such\\Key", (home_.root() / "x.reg").string()}, 1, ""},
        {{"delete", settings, "Package"}, 0, ""},
        {{"get", settings, "Package"}, 1, ""},
        {{"delete", settings, "Package"}, 1, ""},
        {{"delete", "HKCU\\No\\Such\\Key"}, 1, ""},
        // errors
        {{"get", "HKCR\\Software", "x"}, 2, ""},
        {{"get", "Software\\Zephlin", "x"}, 2, ""},
        {{"set", settings, "N", "--qword", "1"}, 2, ""},
        {{"set", settings, "N", "--dword", "12abc"}, 2, ""},
        {{"set", settings, "N", "--dword", "4294967296"}, 2, ""},
        {{"set", settings, "N", "--dword", "0x100000000"}, 2, ""},
        {{"set", settings, "N", "--dword", "-2147483649"}, 2, ""},
        {{"set", settings, "N", "--dword", ""}, 2, ""},
        {{"set", settings, "N", "--binary", "abc"}, 2, ""},
        {{"set", settings, "N", "--string"}, 2, ""},
        {{"get", settings}, 2, ""},
        {{"list"}, 2, ""},
        {{"frobnicate", settings}, 2, ""},
        {{}, 2, ""},
        {{"delete", "HKCU"}, 2, ""},
        {{"import", "/nonexistent-folder/in.reg"}, 2, ""},
        {{"import", home_.root().string()}, 2, ""},
        {{"export", settings, nowhere}, 2, ""},
        // the key goes with its tree
        {{"delete", "hkcu\\software\\zephlin\\pelmora\\settings"}, 0, ""},
        {{"list", settings}, 1, ""},
        {{"get", "HKCU\\Software\\Zephlin\\Pelmora\\Settings\\Sub", "x"}, 1, ""},
    };
    for (const auto& c : cases) {
        // The brackets make empty arguments visible in a failure message: a row that passes ""
        // shows [], and the row without arguments shows nothing.
        std::string command;
        for (const std::string& arg : c.args)
            command += " [" + arg + "]";
        SCOPED_TRACE(command);
        ToolResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.out) {
            EXPECT_EQ(result.out, c.out);
        }
        // Success must be silent on standard error, so that scripts can treat text there as a sign
        // of trouble.
        if (c.exitCode == 0) {
            EXPECT_EQ(result.err, "");
        } else {
            // one clear line
            EXPECT_EQ(result.err.rfind("pelmora-reg: ", 0), 0u) << result.err;
            // Exactly one newline means one complete line; a usage text of several lines printed
            // after a mistake would fail here.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

TEST_F(PelmoraRegTest, HelpDescribesEveryCommand)
{
    ToolResult result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // The words are searched as substrings, so the layout of the help may change, but the syntax
    // of each command must appear with just these spaces.
    for (const char* word : {"get KEY NAME", "set KEY NAME --string", "--dword", "delete KEY [NAME]", "list KEY",
                             "export KEY FILE", "import FILE"})
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
    // Asking for help after a command wins over the argument check; a get with a lone argument
    // otherwise ends with code 2.
    EXPECT_EQ(Run({"get", "--help"}).exitCode, 0);
}

TEST_F(PelmoraRegTest, ExportThenImportRestoresTheTree)
{
    // The tree is built through the library and not by the tool, so the export is checked against
    // data the tool did not write itself.
    Key pelmora = *Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora");
    // An empty name is the key's default value, which the file writes as @ without quotes.
    pelmora.SetString("", "the default");
    pelmora.SetString("Path", "C:\\Program Files\\Zephlin\\\"quoted\"");
    pelmora.SetString("Unicode", "Grüße, Привет");
    // A line break inside a string is the awkward case for a format made of lines. None of the
    // expected snippets shows it; the comparison of the dumps covers it.
    pelmora.SetString("Lines", "one\r\ntwo");
    Key network = *Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Network\\Proxy");
    network.SetDword("Status", 2);
    network.SetDword("Big", 0xdeadbeef);
    std::vector<uint8_t> blob;
    // The cast wraps at 256, so i = 37 gives 259 - 256 = 3. A hundred bytes in hex need about 300
    // characters, which forces the export to use continuation lines.
    for (int i = 0; i < 100; ++i)
        blob.push_back(static_cast<uint8_t>(i * 7));
    network.SetBinary("Blob", blob);
    network.SetBinary("Nothing", {});
    // The eight bytes are "%X%" in UTF-16LE with its two-byte terminator, so the export must show
    // 25,00,58,00,25,00,00,00. The text and number fields stay empty, as this type lives in the
    // bytes.
    network.Set("Expand", Value{ValueType::ExpandString, "", 0, {'%', 0, 'X', 0, '%', 0, 0, 0}});
    Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Empty Key");
    const std::vector<std::string> before = DumpTree(Hive::CurrentUser, "Software\\Zephlin");

    fs::path file = home_.root() / "export.reg";
    // The path is given in lower case, yet the snippets below expect the stored spelling in the
    // key headers.
    ASSERT_EQ(Run({"export", "HKCU\\software\\zephlin", file.string()}).exitCode, 0);
    std::string text = ReadFile(file);
    // Each snippet includes the line breaks around it, so it must match whole lines. Quotes and
    // backslashes inside a string are each preceded by a backslash: \"quoted\" stands for
    // "quoted". The Zephlin key has no values of its own but still gets a header.
    for (const char* line : {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Zephlin]\n",
                             "\n[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora]\n@=\"the default\"\n",
                             "\n\"Path\"=\"C:\\\\Program Files\\\\Zephlin\\\\\\\"quoted\\\"\"\n",
                             "\n\"Status\"=dword:00000002\n", "\n\"Big\"=dword:deadbeef\n",
                             "\n\"Blob\"=hex:00,07,0e,15,", ",\\\n  ", "\n\"Nothing\"=hex:\n",
                             "\n\"Expand\"=hex(2):25,00,58,00,25,00,00,00\n",
                             "\n[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Empty Key]\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The lambda splits the text into lines and the loop keeps the returned vector alive. The
    // limit counts bytes and includes the backslash that ends a continued line.
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::stringstream in(text);
             for (std::string l; std::getline(in, l);)
                 lines.push_back(l);
             return lines;
         }())
        EXPECT_LE(line.size(), 80u) << line;

    // With the tree gone, whatever the next dump finds can only have come from the file.
    ASSERT_TRUE(DeleteKeyTree(Hive::CurrentUser, "Software\\Zephlin"));
    ToolResult imported = Run({"import", file.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(DumpTree(Hive::CurrentUser, "Software\\Zephlin"), before);

    // Standard output and input stand in for the file with "-".
    ToolResult toStdout = Run({"export", "HKCU\\Software\\Zephlin", "-"});
    EXPECT_EQ(toStdout.exitCode, 0);
    // Byte equality also shows that the imported tree exports exactly as the first one did.
    EXPECT_EQ(toStdout.out, text);
}

TEST_F(PelmoraRegTest, AProcessThatFindsTheFileDamagedMovesEveryoneToTheFreshOne)
{
    Key fill = *Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Fill");
    // 400 values of 200 characters make at least 80000 bytes, so the file reaches well past the
    // range overwritten below.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(fill.SetString("Value" + std::to_string(i), std::string(200, 'x')));
    ResetConnections();  // everything into the database file itself
    ASSERT_TRUE(fill.GetString("Value1"));  // this process holds a connection again

    fs::path file = fs::path(SettingsFolder()) / "HKCU.db";
    std::string noise(8192, '\x5a');
    // Opening for reading and writing overwrites in place; opening for writing alone would empty
    // the file first.
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite's header takes the first 100 bytes and stays intact. The damage covers bytes 4096 to
    // 12287, so it shows in the pages and not in the file's signature.
    damage.seekp(4096);
    damage.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    damage.close();

    // The tool checks the file when it opens it, sets it aside and writes into a fresh one.
    ToolResult result = Run({"set", "HKCU\\Software\\Zephlin\\Pelmora\\Version", "Serial", "--string", "fresh"});
    // The command succeeds although it reports the damage, so here standard error is not empty on
    // code 0.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("damaged"), std::string::npos);

    // This process follows: it reads and writes the fresh file, not the one set aside.
    std::optional<Key> version = Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->GetString("Serial"), "fresh");
    // The old tree is not carried over; it stays behind in the damaged file.
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Fill"));
    // The first check went from tool to library, this one goes back: a write by this process must
    // reach the file the tool opens.
    ASSERT_TRUE(Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Version")->SetString("Back", "here"));
    EXPECT_EQ(Run({"get", "HKCU\\Software\\Zephlin\\Pelmora\\Version", "Back"}).out, "here\n");
}

// The bytes regedit writes: UTF-16LE after a byte-order mark (the compiler encodes the literal).
std::string Utf16LeWithBom(std::u16string_view text)
{
    std::string out = "\xff\xfe";
    for (char16_t unit : text) {
        // Low byte first: ü, U+00FC, becomes fc 00. Characters outside the basic plane are already
        // two units in the literal and pass through as such.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

TEST_F(PelmoraRegTest, ImportsWhatRegeditExportsOnWindows)
{
    // The file removes Obsolete by a header that starts with a minus; the child key shows that the
    // whole tree goes with it.
    Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Obsolete\\Deep")->SetDword("x", 1);
    Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Network")->SetString("Old", "goes");
    // Blob is split after 23 bytes, with the last three on the continued line. hex(1) holds a
    // UTF-16LE string, so 48,00,69,00,00,00 must read as "Hi" without its terminator, and hex(4)
    // holds a little-endian dword, so 2a,00,00,00 is 42.
    const std::u16string body =
        u"Windows Registry Editor Version 5.00\r\n"
        u"\r\n"
        u"; a comment\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Network]\r\n"
        u"@=\"default text\"\r\n"
        u"\"Web Server\"=\"calls.example\"\r\n"
        u"\"SSL Hosts\"=dword:00000001\r\n"
        u"\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        u"  17,18,19\r\n"
        u"\"Expand\"=hex(2):25,00,41,00,00,00\r\n"
        u"\"Text16\"=hex(1):48,00,69,00,00,00\r\n"
        u"\"Old\"=-\r\n"
        u"\r\n"
        u"[-HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Obsolete]\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Zephlin\\Pelmora\\Größe]\r\n"
        u"\"Name\"=\"Grüße \\\"Zitat\\\" \\\\ Ende\"\r\n"
        u"\"Count\"=hex(4):2a,00,00,00\r\n"
        u"\r\n";
    fs::path file = home_.root() / "windows.reg";
    WriteFile(file, Utf16LeWithBom(body));
    ToolResult result = Run({"import", file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    Key network = *Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Network");
    EXPECT_EQ(network.GetString(""), "default text");
    EXPECT_EQ(network.GetString("web server"), "calls.example");
    EXPECT_EQ(network.GetDword("SSL Hosts"), 1u);
    std::vector<uint8_t> blob;
    for (uint8_t i = 0; i <= 0x19; ++i)
        blob.push_back(i);
    EXPECT_EQ(network.GetBinary("Blob"), blob);
    EXPECT_EQ(network.Get("Expand")->type, ValueType::ExpandString);
    EXPECT_EQ(network.Get("Expand")->bytes, (std::vector<uint8_t>{0x25, 0, 0x41, 0, 0, 0}));
    EXPECT_EQ(network.GetString("Text16"), "Hi");
    // A minus in place of the data deletes the value, though the key it belongs to stays.
    EXPECT_FALSE(network.Get("Old"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Obsolete"));
    // Lookup folds ö with Ö; the ß is written the same in both spellings.
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\GRÖßE"));
    std::optional<Key> accented = Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\größe");
    ASSERT_TRUE(accented);
    // The path keeps the spelling from the file and not the one used to open the key.
    EXPECT_EQ(accented->path(), "Software\\Zephlin\\Pelmora\\Größe");
    EXPECT_EQ(accented->GetString("Name"), "Grüße \"Zitat\" \\ Ende");
    EXPECT_EQ(accented->GetDword("Count"), 42u);

    // Older ANSI files (REGEDIT4) in Latin-1.
    WriteFile(file, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Zephlin]\n\"Stra\xdf" "e\"=\"M\xfcnchen\"\n");
    // The single bytes df and fc stand for ß and ü. The literal is split after \xdf because the e
    // that follows would otherwise be read as another hex digit.
    result = Run({"import", file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Key::Open(Hive::LocalMachine, "Software\\Zephlin")->GetString("Straße"), "München");
}

TEST_F(PelmoraRegTest, AnImportKilledPartWayLeavesAllOfTheFileOrNone)
{
    // 3000 lines of some 55 bytes, about 160 KB, give the import enough work for a kill to land in
    // the middle.
    constexpr int kValues = 3000;
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Zephlin\\Bulk]\n";
    for (int i = 0; i < kValues; ++i) text += "\"Value" + std::to_string(i) + "\"=\"" + std::string(40, 'v') + "\"\n";
    const fs::path file = home_.root() / "bulk.reg";
    WriteFile(file, text);
    // Connects anew so that the count comes from the database as the killed tool left it. A
    // missing key counts as 0, the same as an import that never took effect.
    auto stored = [] {
        ResetConnections();
        std::optional<Key> key = Key::Open(Hive::CurrentUser, "Software\\Zephlin\\Bulk");
        return key ? key->Values().size() : 0u;
    };
    // Killed at different moments of its run, from before it opens the file to after it is done.
    for (int delayMs : {1, 2, 4, 8, 15, 30, 60}) {
        SCOPED_TRACE(delayMs);
        // Without this, a finished import from an earlier round would hide a partial one in this
        // round.
        DeleteKeyTree(Hive::CurrentUser, "Software\\Zephlin\\Bulk");
        ResetConnections();
        pid_t child = fork();
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            // The cast matters: the argument list is variadic, so the end marker has to be passed
            // with pointer type.
            execl(PELMORA_REG, PELMORA_REG, "import", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(delayMs * 1000);
        // SIGKILL cannot be caught, so the tool gets no chance to tidy up. If it has already
        // finished, it is still waiting to be collected and the signal changes nothing.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const size_t count = stored();
        // Which of the two outcomes occurs depends on the machine's speed, so both pass; a count
        // in between does not.
        EXPECT_TRUE(count == 0 || count == kValues) << count << " of " << kValues;
    }
    // An undisturbed import shows that the full count can be reached and that the killed runs left
    // nothing in its way. Without it, an import that never stored anything would pass the loop.
    EXPECT_EQ(Run({"import", file.string()}).exitCode, 0);
    EXPECT_EQ(stored(), static_cast<size_t>(kValues));
}

TEST_F(PelmoraRegTest, ABadFileChangesNothing)
{
    Key::Create(Hive::CurrentUser, "Software\\Zephlin")->SetString("Keep", "me");
    const struct {
        const char* text;
        const char* where;
    } cases[] = {
        {"[HKEY_CURRENT_USER\\Software\\Zephlin]\n\"Keep\"=-\n", ":1:"},
        {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Zephlin]\n\"Keep\"=-\n"
         "\"New\"=dword:xyz\n",
         ":5:"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Zephlin]\n\"Keep\"=-\n"
         "[HKEY_CLASSES_ROOT\\.txt]\n",
         ":4:"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Zephlin]\n\"Keep\"=-\n\"Open=\"x\"\n", ":4:"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Zephlin]\n\"Keep\"=-\n\"B\"=hex:0g\n", ":4:"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Zephlin\n", ":2:"},
        {"Windows Registry Editor Version 5.00\n\"Keep\"=\"x\"\n", ":2:"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Zephlin]\n\"Keep\"=-\n\"x\"=qword:1\n", ":4:"},
        {"", ":1:"},
    };
    fs::path file = home_.root() / "bad.reg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(file, c.text);
        ToolResult result = Run({"import", file.string()});
        EXPECT_EQ(result.exitCode, 2);
        // The message must give the file's full path directly followed by the line, as in
        // bad.reg:5:.
        EXPECT_NE(result.err.find(file.string() + c.where), std::string::npos) << result.err;
        // Keep is set once before the loop, so a case that removed it would also make the
        // following ones fail.
        EXPECT_EQ(Key::Open(Hive::CurrentUser, "Software\\Zephlin")->GetString("Keep"), "me");
    }
}

}  // namespace
