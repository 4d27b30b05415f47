#include "widgets/dialog_texts.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <utility>

#include "resources/dialogs.h"
#include "resources/strings.h"

namespace pbook {

QString DialogLabel(int dialog, int control, const char* english) {
    return QString::fromStdString(DialogText(uint32_t(dialog), uint32_t(control), english));
}

void TranslateButtons(QDialogButtonBox* buttons, int dialog) {
    // Without a text in the pack the buttons keep the toolkit's own, with their mnemonics.
    for (auto [which, control] : {std::pair{QDialogButtonBox::Ok, dialog::kOk}, std::pair{QDialogButtonBox::Cancel, dialog::kCancel}}) {
        QPushButton* button = buttons->button(which);
        QString text = DialogLabel(dialog, control, "");
        if (button && !text.isEmpty()) button->setText(text);
    }
}

}  // namespace pbook
