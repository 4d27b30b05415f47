/*
 * Checks what was typed into a line edit before a page accepts it. The two message functions
 * decide without touching a widget and report a pass as an empty string. The two Read functions
 * pass them the edit's text; when a message comes back they show it, put the focus on the field
 * and return nullopt, so a page can simply stop there.
 */
#include "settings_ui/page_validation.h"

#include <charconv>

#include <QLineEdit>
#include <QMessageBox>

#include "resources/string_table.h"

namespace {

constexpr uint32_t kNotInteger = 61712, kIntegerRange = 61713, kTooLong = 61715;
constexpr uint32_t kCaptionString = 129;

std::string Fill(std::string text, std::string_view marker, const std::string& value)
{
    // Only the first occurrence is replaced, and a text without the marker comes back unchanged.
    if (const size_t at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
    return text;
}

void Refuse(QWidget* page, QLineEdit* edit, const std::string& message)
{
    QMessageBox::warning(page, QString::fromStdString(LoadString(kCaptionString)), QString::fromStdString(message));
    edit->setFocus();
    edit->selectAll();
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // std::from_chars accepts a leading minus but not a plus, so "+80" has to lose its sign first.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A partial parse is no integer: "80a" stops at the "a" and yields nothing.
    if (text.empty() || end != text.data() + text.size()) return std::nullopt;
    // Too long for any field: out of every range.
    if (error == std::errc::result_out_of_range) return text[0] == '-' ? INT64_MIN : INT64_MAX;
    return value;
}

std::string IntegerFieldMessage(std::string_view text, int32_t min, int32_t max)
{
    const std::optional<int64_t> value = ParseInteger(text);
    if (!value) return LoadString(kNotInteger);
    // The comparison is made in 64 bits, so 4294967376 is refused instead of wrapping to 80 and
    // passing.
    if (*value < min || *value > max)
        return Fill(Fill(LoadString(kIntegerRange), "%1", std::to_string(min)), "%2", std::to_string(max));
    return {};
}

std::string LengthFieldMessage(std::string_view text, size_t limit)
{
    if (text.size() <= limit) return {};
    return Fill(LoadString(kTooLong), "%1", std::to_string(limit));
}

std::optional<int32_t> ReadIntegerField(QWidget* page, QLineEdit* edit, int32_t min, int32_t max)
{
    const std::string text = edit->text().toStdString();
    if (const std::string message = IntegerFieldMessage(text, min, max); !message.empty()) {
        Refuse(page, edit, message);
        return std::nullopt;
    }
    // The range check has passed, so the value fits int32_t and the cast loses nothing.
    return static_cast<int32_t>(*ParseInteger(text));
}

std::optional<std::string> ReadTextField(QWidget* page, QLineEdit* edit, size_t limit)
{
    const std::string text = edit->text().toStdString();
    if (const std::string message = LengthFieldMessage(text, limit); !message.empty()) {
        Refuse(page, edit, message);
        return std::nullopt;
    }
    return text;
}
