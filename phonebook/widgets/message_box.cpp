/*
 * Builds a Qt message box from standard strings, runs it until the user answers and returns the
 * button that closed it; the yes/no question is the same box with fixed buttons.
 */
#include "widgets/message_box.h"

namespace pbook {

QMessageBox::StandardButton ShowMessage(QWidget* owner, const std::string& caption, const std::string& text,
                                        QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons, owner);
    box.setObjectName("pbookMessage");
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text, QMessageBox::Icon icon) {
    // Escape or the window's close button counts as No here.
    return ShowMessage(owner, caption, text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace pbook
