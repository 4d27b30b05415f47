#pragma once
// Dialog texts in the words of the loaded language pack.
#include <QString>

class QDialogButtonBox;

namespace pbook {

// Control `control` of dialog `dialog`, `english` when the pack has no text for it.
QString DialogLabel(int dialog, int control, const char* english);
// OK and Cancel of a dialog's button box (controls 1 and 2 of `dialog`).
void TranslateButtons(QDialogButtonBox* buttons, int dialog);

}  // namespace pbook
