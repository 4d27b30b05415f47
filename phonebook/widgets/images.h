#pragma once
// The phone book's images: icons by resource number and the toolbar images of commands.
#include <cstdint>

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace pbook {

inline constexpr int kIconPhoneBook = 128;  // a book with a telephone handset
inline constexpr int kIconPerson = 135;     // beside the name block
inline constexpr int kIconArrowUp = 136;
inline constexpr int kIconTelephone = 137;  // beside the number block
inline constexpr int kIconArrowDown = 138;
inline constexpr QSize kToolbarImageSize{21, 19};

QPixmap IconPixmap(int id, int size);
QIcon Icon(int id);
// The toolbar image of a command; a null pixmap when it has none.
QPixmap CommandImage(int command);

// A 0x00BBGGRR colour value.
inline QColor FromColorRef(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

}  // namespace pbook
