/*
 * Turns .reg text into a list of operations and, as a separate step, writes such a list to the
 * hives. Parser splits the text into lines, checks the header and walks the rest: a key line sets
 * the current key, and the value lines after it are recorded under that key. The first error
 * empties the list and ends the walk. ApplyRegOperations opens a batch for each hive in the list,
 * replays the operations in order and commits after all of them have succeeded.
 */
#include <strings.h>

#include <optional>

#include "hex_digit.h"
#include "key_name.h"
#include "reg_file.h"
#include "text_encoding.h"

namespace pelmora_reg {
namespace {

using platform::HexDigit;
using platform::reg::Value;
using platform::reg::ValueType;

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// Strips blanks and tabs only and returns a view into the same text. Carriage returns are removed
// earlier, in SplitLines.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The views need not end in NUL; the length test keeps the comparison inside text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Fewer digits than maxDigits are fine, none at all is not: "1f" gives 1 * 16 + 15 = 31. The
// callers pass 8 or 2, which keeps the result within 32 bits or one byte.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t number = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        number = number * 16 + static_cast<uint32_t>(digit);
    }
    return number;
}

// Follows quotes and escapes across the pieces of a logical line, to tell whether it ends inside
// a quoted string (which then goes on, with a line break, on the next line).
struct QuoteScanner {
    // Both flags live on between calls of Feed, so a string or an escape may begin in one piece
    // and end in the next.
    bool inString = false;
    // Set by a backslash inside a string: the next character is data, even when it is a quote.
    bool escaped = false;
    // In "a\"b" the middle quote is skipped and the scan ends outside the string. A backslash
    // outside a string is no escape; there it marks a continued hex line.
    void Feed(std::string_view text)
    {
        for (char c : text) {
            if (escaped)
                escaped = false;
            else if (inString && c == '\\')
                escaped = true;
            else if (c == '"')
                inString = !inString;
        }
    }
};

// Good for one Run, which moves the result out at its end.
class Parser {
public:
    explicit Parser(std::string_view text) { SplitLines(text); }

    RegParseResult Run()
    {
        size_t next = 0;
        // Blank lines before the header are allowed.
        while (next < lines_.size() && Trim(lines_[next]).empty())
            ++next;
        if (next == lines_.size())
            return Fail(1, "the file is empty");
        std::string_view header = Trim(lines_[next]);
        // Has to be known before the first value is read: TypedBytes decodes the text types
        // differently for the two headers.
        legacy_ = EqualsNoCase(header, kHeader4);
        if (!legacy_ && !EqualsNoCase(header, kHeader5))
            return Fail(next + 1, "not a registry file (the first line must be \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\")");
        ++next;
        // KeyLine and ValueLine report failure through result_.error, which is what stops this
        // loop.
        while (next < lines_.size() && result_.error.empty()) {
            // Counted from 1 for messages and taken before LogicalLine moves next, so an error in
            // a value spread over several lines names its first line.
            size_t lineNumber = next + 1;
            std::string_view first = Trim(lines_[next++]);
            if (first.empty() || first.front() == ';')
                continue;
            // A key line is one physical line and is not joined with the next.
            if (first.front() == '[') {
                KeyLine(lineNumber, first);
                continue;
            }
            // Moves next past the lines it joins. Text inside a quoted string that starts with "["
            // or ";" is therefore not taken for a key or a comment.
            std::string line = LogicalLine(first, next);
            ValueLine(lineNumber, line);
        }
        return std::move(result_);
    }

private:
    // Accepts both LF and CRLF ends. A line end at the close of the text adds no extra line: "a",
    // LF, "b", LF gives two.
    void SplitLines(std::string_view text)
    {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines_.push_back(line);
            start = end + 1;
        }
    }

    // Joins the continuation lines of a value: hex data after a trailing backslash, and the
    // following lines of a quoted string that holds line breaks.
    std::string LogicalLine(std::string_view first, size_t& next)
    {
        std::string line(first);
        QuoteScanner scanner;
        scanner.Feed(line);
        while (next < lines_.size()) {
            // Tested before the backslash case, because a backslash at the end of a line inside a
            // string belongs to the text. The next line is added untrimmed for the same reason:
            // its blanks are data.
            if (scanner.inString) {
                line += '\n';
                line += lines_[next];
                // The line break is fed too: after a backslash at the line end it uses up the
                // escape, so a quote opening the next line still closes the string.
                scanner.Feed("\n");
                scanner.Feed(lines_[next++]);
            } else if (!line.empty() && line.back() == '\\') {
                // The backslash goes and the next line's indent with it: "hex:01,\" followed by "
                // 02" becomes "hex:01,02".
                line.pop_back();
                std::string_view piece = Trim(lines_[next++]);
                line += piece;
                scanner.Feed(piece);
            } else {
                break;
            }
            // A line that closed a string was added with its trailing blanks; they have to go
            // before the next pass looks at the last character.
            while (!scanner.inString && !line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
        }
        return line;
    }

    void KeyLine(size_t lineNumber, std::string_view line)
    {
        // Also refuses a lone "[", so both brackets are there and size() - 2 below cannot wrap.
        if (line.back() != ']') {
            Fail(lineNumber, "a key line must end with \"]\"");
            return;
        }
        std::string_view inner = line.substr(1, line.size() - 2);
        // "[-HKEY_CURRENT_USER\A]" deletes the key A with everything below it.
        bool deletion = !inner.empty() && inner.front() == '-';
        if (deletion)
            inner.remove_prefix(1);
        std::optional<FullKeyName> key = ParseFullKeyName(inner);
        if (!key) {
            Fail(lineNumber, "unknown hive in \"" + std::string(inner) + "\" (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE)");
            return;
        }
        if (deletion && key->path.empty()) {
            Fail(lineNumber, "a whole hive cannot be deleted");
            return;
        }
        // Set after all checks; Add reads the hive and path from here, so it has to come before
        // the call below.
        current_ = key;
        currentDeleted_ = deletion;
        // Recorded even when no values follow, so an empty key in the file is created as well.
        Add(deletion ? RegOperation::Kind::DeleteKey : RegOperation::Kind::CreateKey, {}, {});
    }

    void ValueLine(size_t lineNumber, std::string_view line)
    {
        // Add dereferences current_, so no value may get past this point without a key.
        if (!current_) {
            Fail(lineNumber, "a value line before the first key");
            return;
        }
        size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            // Moves pos behind the closing quote, so that "=" is looked for from there. For "@"
            // the name stays empty, which stands for the default value.
            if (!Quoted(line, pos, name)) {
                Fail(lineNumber, "the value name has no closing quote");
                return;
            }
        } else {
            Fail(lineNumber, "expected \"name\"=data or @=data");
            return;
        }
        std::string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            Fail(lineNumber, "expected \"=\" after the value name");
            return;
        }
        rest = Trim(rest.substr(1));
        // regedit skips the values of a key block that deletes its key
        if (currentDeleted_)
            return;
        // "name"=- deletes the value. A string holding just a dash has quotes around it and does
        // not match.
        if (rest == "-") {
            Add(RegOperation::Kind::DeleteValue, std::move(name), {});
            return;
        }
        std::string error;
        std::optional<Value> value = Data(rest, error);
        if (!value) {
            Fail(lineNumber, error);
            return;
        }
        Add(RegOperation::Kind::SetValue, std::move(name), std::move(*value));
    }

    // A quoted string starting at text[pos]; pos ends after the closing quote.
    static bool Quoted(std::string_view text, size_t& pos, std::string& out)
    {
        // Starts behind the opening quote.
        for (size_t i = pos + 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                pos = i + 1;
                return true;
            }
            if (c == '\\' && i + 1 < text.size()) {
                char escaped = text[++i];
                // Two backslashes become one and \n becomes a line break, while an unknown pair
                // such as \t is kept as both characters.
                if (escaped == '\\' || escaped == '"')
                    out += escaped;
                else if (escaped == 'n')
                    out += '\n';
                else if (escaped == 'r')
                    out += '\r';
                else
                    out.append({'\\', escaped});
                continue;
            }
            out += c;
        }
        // out may hold part of the text by now and pos has not moved; the callers give up with an
        // error.
        return false;
    }

    std::optional<Value> Data(std::string_view text, std::string& error)
    {
        Value value;
        if (text.front() == '"') {
            size_t pos = 0;
            if (!Quoted(text, pos, value.text)) {
                error = "the string has no closing quote";
                return std::nullopt;
            }
            // Nothing but blanks may follow, so a comment after the string is an error.
            if (!Trim(text.substr(pos)).empty()) {
                error = "unexpected text after the closing quote";
                return std::nullopt;
            }
            value.type = ValueType::String;
            return value;
        }
        if (StartsWithNoCase(text, "dword:")) {
            // 6 is the length of "dword:". Short numbers are accepted: "dword:a" is 10.
            std::optional<uint32_t> number = ParseHexNumber(Trim(text.substr(6)), 8);
            if (!number) {
                error = "a dword needs one to eight hexadecimal digits";
                return std::nullopt;
            }
            value.type = ValueType::Dword;
            value.dword = *number;
            return value;
        }
        if (StartsWithNoCase(text, "hex")) {
            return HexValue(text.substr(3), error);
        }
        // Quotes at most 20 characters of the data, so that a long line does not flood the
        // message.
        error = "unknown data \"" + std::string(text.substr(0, 20)) + "\" (expected \"text\", dword: or hex:)";
        return std::nullopt;
    }

    // Receives what follows "hex": ":01,02" for binary data or "(7):61,00" with a type number in
    // hexadecimal.
    std::optional<Value> HexValue(std::string_view text, std::string& error)
    {
        uint32_t type = static_cast<uint32_t>(ValueType::Binary);
        if (!text.empty() && text.front() == '(') {
            size_t close = text.find(')');
            std::optional<uint32_t> number =
                close == std::string_view::npos ? std::nullopt : ParseHexNumber(text.substr(1, close - 1), 8);
            if (!number) {
                error = "hex(N) needs a hexadecimal type number";
                return std::nullopt;
            }
            type = *number;
            text.remove_prefix(close + 1);
        }
        if (text.empty() || text.front() != ':') {
            error = "expected \":\" after hex";
            return std::nullopt;
        }
        text.remove_prefix(1);
        std::vector<uint8_t> bytes;
        size_t start = 0;
        // The <= allows one more pass for the empty piece after a final comma. "01,02," gives two
        // bytes, "hex:" alone gives none, but "01,,02" fails because its empty piece is not the
        // last.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string_view::npos)
                comma = text.size();
            std::string_view piece = Trim(text.substr(start, comma - start));
            bool last = comma == text.size();
            if (!piece.empty() || !last) {
                std::optional<uint32_t> byte = ParseHexNumber(piece, 2);
                if (!byte) {
                    error = "bad byte \"" + std::string(piece.substr(0, 8)) + "\" in hex data";
                    return std::nullopt;
                }
                bytes.push_back(static_cast<uint8_t>(*byte));
            }
            // After the last piece comma equals text.size(), so start passes it and the loop ends.
            start = comma + 1;
        }
        return TypedBytes(type, std::move(bytes));
    }

    // Text types are stored as the programs read them: REG_SZ as UTF-8 text, REG_DWORD as a number;
    // REG_EXPAND_SZ and REG_MULTI_SZ keep regedit 5.00's UTF-16 bytes.
    Value TypedBytes(uint32_t type, std::vector<uint8_t> bytes) const
    {
        Value value;
        // A number without an enumerator is kept as it is with its raw bytes, and the export
        // writes it back as hex(N).
        value.type = static_cast<ValueType>(type);
        auto kind = static_cast<ValueType>(type);
        if (kind == ValueType::String) {
            std::string text = legacy_ ? DecodeFileText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                                       : Utf16LeToUtf8(bytes.data(), bytes.size());
            // Stored text has no terminator: 61,00,00,00 becomes "a". NULs between characters
            // stay.
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            value.text = std::move(text);
        } else if (kind == ValueType::Dword && bytes.size() == 4) {
            // Little-endian: 0a,00,00,00 gives 10. The top byte is cast before the shift, because
            // 0x80 or more shifted by 24 does not fit an int.
            value.dword = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        } else if (legacy_ && (kind == ValueType::ExpandString || kind == ValueType::MultiString)) {
            // Converted so that both headers lead to the same stored form, which ValueText decodes
            // as UTF-16.
            value.bytes = Utf8ToUtf16Le(DecodeFileText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        } else {
            if (kind == ValueType::Dword)
                value.type = ValueType::Binary;  // a dword of another size cannot be read as one
            value.bytes = std::move(bytes);
        }
        return value;
    }

    // Needs current_ to be set: KeyLine does so just before its call, and ValueLine checks it
    // first.
    void Add(RegOperation::Kind kind, std::string name, Value value)
    {
        result_.operations.push_back({kind, current_->hive, current_->path, std::move(name), std::move(value)});
    }

    // Clears what was collected so far, so a failed parse hands out no operations. Run returns the
    // result directly; the line handlers ignore it and rely on the stored error.
    RegParseResult Fail(size_t lineNumber, std::string message)
    {
        result_.error = std::move(message);
        result_.errorLine = lineNumber;
        result_.operations.clear();
        return result_;
    }

    // Views into the text given to the constructor, which has to outlive the parser.
    std::vector<std::string_view> lines_;
    bool legacy_ = false;
    // The key of the latest key line; unset until there is one.
    std::optional<FullKeyName> current_;
    // True inside a "[-key]" block: its value lines are still checked for a name and "=", then
    // dropped.
    bool currentDeleted_ = false;
    RegParseResult result_;
};

}  // namespace

RegParseResult ParseRegText(std::string_view text) { return Parser(text).Run(); }

namespace {

// Depends on the order Parser produces, where a CreateKey comes before the values of its key.
std::string ApplyInOrder(const std::vector<RegOperation>& operations)
{
    // The key opened by the latest CreateKey; values are written through it, not through the path
    // in their own operation.
    std::optional<platform::reg::Key> current;
    for (const RegOperation& operation : operations) {
        std::string keyName = FormatFullKeyName(operation.hive, operation.path);
        switch (operation.kind) {
        case RegOperation::Kind::CreateKey:
            current = platform::reg::Key::Create(operation.hive, operation.path);
            if (!current)
                return "cannot create key " + keyName;
            break;
        case RegOperation::Kind::DeleteKey:
            // Dropped before the tree goes, so that no later value is written through a key that
            // was deleted. A CreateKey further on opens it anew.
            current.reset();
            // A key that is missing already counts as deleted.
            if (platform::reg::KeyExists(operation.hive, operation.path) &&
                !platform::reg::DeleteKeyTree(operation.hive, operation.path))
                return "cannot delete key " + keyName;
            break;
        case RegOperation::Kind::SetValue:
            if (!current || !current->Set(operation.name, operation.value))
                return "cannot write value \"" + operation.name + "\" of " + keyName;
            break;
        case RegOperation::Kind::DeleteValue:
            // Likewise, a value that is not there is no error.
            if (current && current->Get(operation.name) && !current->DeleteValue(operation.name))
                return "cannot delete value \"" + operation.name + "\" of " + keyName;
            break;
        }
    }
    return {};
}

}  // namespace

std::string ApplyRegOperations(const std::vector<RegOperation>& operations)
{
    // A file is applied whole or not at all, even when the tool is killed part-way: one
    // transaction for each hive it touches.
    std::optional<platform::reg::WriteBatch> batches[2];
    for (const RegOperation& operation : operations) {
        // Slot 0 is for the current user's hive, slot 1 for the machine's. A hive the list does
        // not mention keeps its slot empty, and an empty list succeeds without opening a batch.
        std::optional<platform::reg::WriteBatch>& batch = batches[operation.hive == platform::reg::Hive::CurrentUser ? 0 : 1];
        if (batch)
            continue;
        batch.emplace(operation.hive);
        // Checked for all hives before the first operation runs.
        if (!batch->ok())
            return "cannot write the settings of " + FormatFullKeyName(operation.hive, "");
    }
    // The batches have to stay open during this call. The last key used is released when it
    // returns, before a commit or rollback.
    std::string error = ApplyInOrder(operations);
    if (!error.empty())
        return error;  // the batches roll back
    for (std::optional<platform::reg::WriteBatch>& batch : batches)
        if (batch && !batch->Commit())
            return "cannot write the settings";
    return {};
}

}  // namespace pelmora_reg
