#pragma once
// The checks the framework makes when a page's controls are read, with its messages: whole
// numbers in a range and texts within a length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QWidget;

// The integer in text (surrounding blanks allowed), or nothing when it is not one.
std::optional<int64_t> ParseInteger(std::string_view text);

// The message for an integer field, empty when value passes: "Please enter an integer." or
// "Please enter an integer between min and max."
std::string IntegerFieldMessage(std::string_view text, int32_t min, int32_t max);
// "Please enter no more than limit characters.", empty when text fits.
std::string LengthFieldMessage(std::string_view text, size_t limit);

// Reads edit as an integer within [min, max]; on failure shows the message over page, selects the
// edit and answers nothing.
std::optional<int32_t> ReadIntegerField(QWidget* page, QLineEdit* edit, int32_t min, int32_t max);
// Reads edit when its text fits limit characters; on failure as above.
std::optional<std::string> ReadTextField(QWidget* page, QLineEdit* edit, size_t limit);
