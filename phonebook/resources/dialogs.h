#pragma once
// Dialog resources of the phone book and the numbers of their translatable controls. Labels and
// static texts that the dialogs leave unnumbered get numbers here, so a language pack can name
// them ("dialog:<dialog>:<control>", see strings.h).
namespace pbook::dialog {

inline constexpr int kAbout = 100;           // "About PhoneBook"
inline constexpr int kPhoneBook = 102;       // "Phone Book"
inline constexpr int kContactDetails = 133;  // "Contact Details"
inline constexpr int kSpeedDial = 135;       // "Speed Dial Management"
inline constexpr int kSpeedDialEntry = 139;  // "Edit Speed Dial Entry"

// Buttons of every dialog.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;  // "Close" in the speed dial manager

// The label beside edit box `edit` (names, numbers, speed-dial number and comment).
constexpr int LabelOf(int edit) { return edit + 10; }

inline constexpr int kSearchPrompt = 1200;  // 102: "Type name or select from list:"
inline constexpr int kAboutTitle = 2004;    // 100: the program's name
inline constexpr int kAboutVersion = 2005;  // 100: "Version 2.001"
inline constexpr int kAboutLine1 = 2006;    // 100: the two lines below the version
inline constexpr int kAboutLine2 = 2008;
inline constexpr int kSpeedDialNote = 2006;  // 135: how to call a speed-dial number

}  // namespace pbook::dialog
