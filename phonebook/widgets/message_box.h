#pragma once
// Message boxes of the phone book, built the way the Windows ones were: caption, text, buttons,
// icon and default button.
#include <string>

#include <QMessageBox>

namespace pbook {

QMessageBox::StandardButton ShowMessage(QWidget* owner, const std::string& caption, const std::string& text,
                                        QMessageBox::Icon icon = QMessageBox::NoIcon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Yes/No with No as default; true for Yes.
bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text, QMessageBox::Icon icon);

}  // namespace pbook
