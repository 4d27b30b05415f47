// pelmora-reg: reads and changes the settings hives from the command line, and moves key trees
// in and out as .reg files (also those regedit writes on Windows).
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "key_name.h"
#include "reg_file.h"
#include "registry/registry.h"
#include "text_encoding.h"

namespace {

using platform::reg::Key;
using platform::reg::Value;
using platform::reg::ValueType;
using pelmora_reg::FullKeyName;

// The command functions return these and main passes them on as the exit status.
constexpr int kOk = 0;
constexpr int kMissing = 1;
constexpr int kError = 2;
// A settings export is small; this bounds what a wrong file name can make us read.
constexpr size_t kMaxImportBytes = 64u << 20;

// A raw string, so the backslashes in key names stand as typed. Run checks the argument counts
// listed here.
constexpr const char* kUsage = R"(Usage: pelmora-reg COMMAND ...
Reads and changes the Zephlin settings (hives HKCU and HKLM, kept in $XDG_CONFIG_HOME/Zephlin).

  get KEY NAME                    print a value (a dword in decimal); exit 1 when missing
  set KEY NAME --string TEXT      write a string value, creating the key when missing
  set KEY NAME --dword N          write a dword (N decimal, 0x hexadecimal, or negative)
  set KEY NAME --binary HEX       write binary data (hex bytes, e.g. 01,ab,ff or 01abff)
  delete KEY [NAME]               delete a value, or the key with everything below it
  list KEY                        print the sub-keys (ending in \) and the values with types
  export KEY FILE                 write the key tree as a .reg file (FILE - for standard output)
  import FILE                     apply a .reg file (UTF-8 or regedit's UTF-16; - for standard input)
  --help                          show this help

KEY is a full key name such as HKCU\Software\Zephlin\Pelmora\Version (hives HKCU, HKLM,
HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE). NAME "" is the key's default value.
Exit status: 0 done, 1 key or value missing, 2 error.
)";

// Returns the status instead of exiting, so "return Fail(...)" leaves through the normal path and
// open keys are destroyed.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "pelmora-reg: %s\n", message.c_str());
    return kError;
}

// Differs from Fail in the status alone: a script can take 1 as "not there" and 2 as a real
// failure.
int Missing(const std::string& message)
{
    std::fprintf(stderr, "pelmora-reg: %s\n", message.c_str());
    return kMissing;
}

// error is written only when nothing is returned.
std::optional<FullKeyName> ParseKeyArgument(std::string_view text, std::string& error)
{
    std::optional<FullKeyName> key = pelmora_reg::ParseFullKeyName(text);
    if (!key)
        error = "bad key \"" + std::string(text) + "\": it must start with HKCU or HKLM";
    return key;
}

// Messages show the long hive name even when the user typed HKCU.
std::string DisplayName(const FullKeyName& key) { return pelmora_reg::FormatFullKeyName(key.hive, key.path); }

// The whole text must be one number that fits 32 bits. Negative numbers are stored as two's
// complement: "-1" becomes 0xFFFFFFFF, which get prints as 4294967295.
std::optional<uint32_t> ParseDword(std::string_view text)
{
    std::string copy(text);
    // strtoll and strtoull skip leading blanks by themselves, so blanks are refused beforehand.
    if (copy.empty() || copy.find_first_of(" \t") != std::string::npos)
        return std::nullopt;
    // The conversions set errno on failure but do not clear it on success.
    errno = 0;
    char* end = nullptr;
    bool negative = copy[0] == '-';
    // A bare "0x" is not taken as hexadecimal; the decimal conversion then stops at the x and the
    // text is refused. "010" is ten, not octal.
    bool hex = copy.size() > 2 && copy[0] == '0' && (copy[1] == 'x' || copy[1] == 'X');
    long long number = negative ? std::strtoll(copy.c_str(), &end, 10)
                                : static_cast<long long>(std::strtoull(copy.c_str(), &end, hex ? 16 : 10));
    // errno catches numbers beyond 64 bits, and *end catches trailing characters as well as text
    // without digits, such as "-".
    if (errno != 0 || *end != '\0' || (!hex && copy[0] == '+'))
        return std::nullopt;
    // The accepted range is -2147483648 to 4294967295. An unsigned result above the signed 64-bit
    // range turns negative in the cast, so number < 0 refuses it: 18446744073709551615 arrives
    // here as -1.
    if (negative ? number < INT32_MIN : (number < 0 || number > static_cast<long long>(UINT32_MAX)))
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

// Commas and spaces are dropped first and the digits are then read in pairs, so "01,ab,ff" and
// "01abff" give the same three bytes. Empty text gives an empty value, not an error.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text)
{
    std::string digits;
    for (char c : text) {
        if (c == ',' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    // An odd count would leave half a byte at the end.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    // std::stoi throws on bad text, but the checks above leave two hex digits in each pair.
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// ValueType can hold numbers without an enumerator, since the .reg import casts the N of hex(N)
// into it; those reach the return after the switch.
const char* TypeName(ValueType type)
{
    switch (type) {
    case ValueType::String: return "REG_SZ";
    case ValueType::ExpandString: return "REG_EXPAND_SZ";
    case ValueType::Binary: return "REG_BINARY";
    case ValueType::Dword: return "REG_DWORD";
    case ValueType::MultiString: return "REG_MULTI_SZ";
    case ValueType::Qword: return "REG_QWORD";
    }
    return "REG_NONE";
}

// Writes the form that ParseHexBytes reads back, for example "01,ab,ff".
std::string HexText(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char piece[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%02x", bytes[i]);
        if (i)
            out += ',';
        out += piece;
    }
    return out;
}

// A value as text: strings as they are, numbers in decimal, the text types that arrive from
// Windows in UTF-16 decoded (one line per string of a multi-string), anything else as hex bytes.
std::string ValueText(const Value& value)
{
    switch (value.type) {
    case ValueType::String:
        return value.text;
    case ValueType::Dword:
        return std::to_string(value.dword);
    case ValueType::ExpandString:
    case ValueType::MultiString: {
        std::string text = pelmora_reg::Utf16LeToUtf8(value.bytes.data(), value.bytes.size());
        // The terminators at the end go first, so that the NULs left are separators: "a", NUL,
        // "b", NUL, NUL becomes two lines without blank ones after them.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        for (char& c : text)
            if (c == '\0')
                c = '\n';
        return text;
    }
    case ValueType::Qword:
        // The bytes are little-endian, so the loop runs from byte 7 down to byte 0: 2a followed by
        // seven zeros gives 42. Data of another length is shown as hex bytes.
        if (value.bytes.size() == 8) {
            uint64_t number = 0;
            for (size_t i = 8; i-- > 0;)
                number = (number << 8) | value.bytes[i];
            return std::to_string(number);
        }
        break;
    default:
        break;
    }
    // Reached by binary data, type numbers without a name, and a qword that is not eight bytes
    // long.
    return HexText(value.bytes);
}

// error must be empty on entry: the end of the function uses it to tell success from failure.
std::optional<std::string> ReadWholeFile(const std::string& name, std::string& error)
{
    int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        // A pipe or terminal may deliver less than a full buffer, so a short read is not the end;
        // a result of 0 is.
        ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before data came; reading again loses nothing.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            data.clear();
            break;
        }
        if (got == 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
        // Checked after each block, so memory use passes the limit by at most one buffer. A file
        // of exactly 64 MiB is still accepted.
        if (data.size() > kMaxImportBytes) {
            error = name + " is too large for a registry file";
            break;
        }
    }
    // Standard input was not opened here and is left open.
    if (fd != STDIN_FILENO)
        close(fd);
    if (!error.empty())
        return std::nullopt;
    return data;
}

// error must be empty on entry here too, as the result is read from it. Empty data still creates
// the file.
bool WriteWholeFile(const std::string& name, std::string_view data, std::string& error)
{
    // Settings can hold account details: a new export is readable by its owner only.
    int fd = name == "-" ? STDOUT_FILENO : open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    // write may take part of the data; the view then shrinks to what is left.
    while (!data.empty()) {
        ssize_t put = write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure, since repeating it could loop without end.
        if (put <= 0) {
            error = "cannot write " + name + ": " + std::strerror(errno);
            break;
        }
        data.remove_prefix(static_cast<size_t>(put));
    }
    // Some file systems report a failed write only at close. close stands before the error.empty()
    // test so that the descriptor is closed after a write error too, while the first message is
    // kept.
    if (fd != STDOUT_FILENO && close(fd) != 0 && error.empty())
        error = "cannot write " + name + ": " + std::strerror(errno);
    return error.empty();
}

// An empty valueName reads the key's default value. A missing key and a missing value share status
// 1 but have their own messages.
int Get(const FullKeyName& name, const std::string& valueName)
{
    std::optional<Key> key = Key::Open(name.hive, name.path);
    if (!key)
        return Missing("key " + DisplayName(name) + " not found");
    std::optional<Value> value = key->Get(valueName);
    if (!value)
        return Missing("value \"" + valueName + "\" not found in " + DisplayName(name));
    std::printf("%s\n", ValueText(*value).c_str());
    return kOk;
}

// The data is converted before the key is touched, so a bad number or type does not leave a new
// empty key behind.
int Set(const FullKeyName& name, const std::string& valueName, std::string_view typeOption, std::string_view data)
{
    Value value;
    if (typeOption == "--string") {
        value.type = ValueType::String;
        value.text = data;
    } else if (typeOption == "--dword") {
        std::optional<uint32_t> number = ParseDword(data);
        if (!number)
            return Fail("bad dword \"" + std::string(data) + "\": use a decimal or 0x hexadecimal 32-bit number");
        value.type = ValueType::Dword;
        value.dword = *number;
    } else if (typeOption == "--binary") {
        std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(data);
        if (!bytes)
            return Fail("bad binary data \"" + std::string(data) + "\": use hex bytes such as 01,ab,ff");
        value.type = ValueType::Binary;
        value.bytes = std::move(*bytes);
    } else {
        return Fail("bad type \"" + std::string(typeOption) + "\": use --string, --dword or --binary");
    }
    // Create also serves a key that exists already; set needs no separate open.
    std::optional<Key> key = Key::Create(name.hive, name.path);
    if (!key || !key->Set(valueName, value))
        return Fail("cannot write to " + DisplayName(name) + " (settings folder " + platform::reg::SettingsFolder() + ")");
    return kOk;
}

// No valueName means the key itself, while an empty one means its default value; the optional
// keeps "delete KEY" and "delete KEY \"\"" apart.
int Delete(const FullKeyName& name, const std::optional<std::string>& valueName)
{
    if (!valueName) {
        // An empty path is the hive's root, so "delete HKCU" stops here.
        if (name.path.empty())
            return Fail("refusing to delete a whole hive");
        // Tested apart from the deletion so that a missing key gives status 1 and a failed
        // deletion 2. The value branch below does the same with Get.
        if (!platform::reg::KeyExists(name.hive, name.path))
            return Missing("key " + DisplayName(name) + " not found");
        if (!platform::reg::DeleteKeyTree(name.hive, name.path))
            return Fail("cannot delete " + DisplayName(name));
        return kOk;
    }
    std::optional<Key> key = Key::Open(name.hive, name.path);
    if (!key)
        return Missing("key " + DisplayName(name) + " not found");
    if (!key->Get(*valueName))
        return Missing("value \"" + *valueName + "\" not found in " + DisplayName(name));
    if (!key->DeleteValue(*valueName))
        return Fail("cannot delete value \"" + *valueName + "\" of " + DisplayName(name));
    return kOk;
}

int List(const FullKeyName& name)
{
    std::optional<Key> key = Key::Open(name.hive, name.path);
    if (!key)
        return Missing("key " + DisplayName(name) + " not found");
    std::string out;
    for (const std::string& child : key->SubKeys())
        out += child + "\\\n";
    // One line per value with tabs between the fields, such as Version, REG_SZ and the text. Text
    // that holds line breaks goes on over several lines.
    for (const platform::reg::NamedValue& named : key->Values()) {
        out += named.name.empty() ? "(Default)" : named.name;
        out += '\t';
        out += TypeName(named.value.type);
        out += '\t';
        out += ValueText(named.value);
        out += '\n';
    }
    // Written by length, because a value's text may hold a NUL that would end a C string.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return kOk;
}

// The key is opened and the text built before the file is, so a missing key leaves an existing
// file untouched.
int Export(const FullKeyName& name, const std::string& file)
{
    std::optional<Key> key = Key::Open(name.hive, name.path);
    if (!key)
        return Missing("key " + DisplayName(name) + " not found");
    std::string error;
    if (!WriteWholeFile(file, pelmora_reg::ExportRegText(*key), error))
        return Fail(error);
    return kOk;
}

// Reads, decodes to UTF-8, parses and applies, in that order. The whole text is parsed before the
// first write, so a syntax error changes no setting.
int Import(const std::string& file)
{
    std::string error;
    std::optional<std::string> bytes = ReadWholeFile(file, error);
    if (!bytes)
        return Fail(error);
    pelmora_reg::RegParseResult parsed = pelmora_reg::ParseRegText(pelmora_reg::DecodeFileText(*bytes));
    // Gives the usual file:line: message form, such as "backup.reg:12: ...".
    if (!parsed.error.empty())
        return Fail(file + ":" + std::to_string(parsed.errorLine) + ": " + parsed.error);
    error = pelmora_reg::ApplyRegOperations(parsed.operations);
    if (!error.empty())
        return Fail(error);
    return kOk;
}

// Checks the exact number of arguments for the command, which counts the command word itself: get
// KEY NAME is 3.
int Run(const std::vector<std::string>& args)
{
    if (args.empty())
        return Fail("no command given (see pelmora-reg --help)");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    auto wrongArguments = [&] { return Fail("wrong arguments for \"" + command + "\" (see pelmora-reg --help)"); };
    // Handled before the key is parsed, because its argument is a file name.
    if (command == "import")
        return args.size() == 2 ? Import(args[1]) : wrongArguments();

    // Tested before the count and the key, so a mistyped command is reported as such and not as
    // wrong arguments or a bad key.
    bool known = command == "get" || command == "set" || command == "delete" || command == "list" || command == "export";
    if (!known)
        return Fail("unknown command \"" + command + "\" (see pelmora-reg --help)");
    // Must come before args[1] is read.
    if (args.size() < 2)
        return wrongArguments();
    std::string error;
    std::optional<FullKeyName> key = ParseKeyArgument(args[1], error);
    if (!key)
        return Fail(error);
    if (command == "get")
        return args.size() == 3 ? Get(*key, args[2]) : wrongArguments();
    if (command == "set")
        return args.size() == 5 ? Set(*key, args[2], args[3], args[4]) : wrongArguments();
    if (command == "delete") {
        if (args.size() == 2)
            return Delete(*key, std::nullopt);
        return args.size() == 3 ? Delete(*key, args[2]) : wrongArguments();
    }
    if (command == "list")
        return args.size() == 2 ? List(*key) : wrongArguments();
    // Only export is left at this point.
    return args.size() == 3 ? Export(*key, args[2]) : wrongArguments();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help wins wherever it stands and before anything runs: "delete KEY --help" deletes nothing.
    for (size_t i = 0; i < args.size(); ++i) {
        // Index 4 is the data of set KEY NAME TYPE DATA, so "set KEY NAME --string --help" writes
        // the text "--help".
        bool isData = i == 4 && args[0] == "set";  // the text written may be anything
        if (!isData && (args[i] == "--help" || args[i] == "-h"))
            return Run({"--help"});
    }
    return Run(args);
}
