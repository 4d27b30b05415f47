#pragma once
// Steps of a ModalScript for the phone's log-on flow: filling in and sending the log-on dialog,
// taking a message box's text, closing the dialog.
#include <string>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "modal_script.h"
#include "window/logon_dialog.h"

inline std::string MessageText(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->text().toStdString() : std::string("(not a message box)");
}

inline ModalScript::Step LogOnWith(const char* account, const char* pin)
{
    return [account, pin](QWidget* d) {
        auto* dialog = qobject_cast<CLogOnDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->AccountEdit()->setText(account);
        dialog->PinEdit()->setText(pin);
        QTimer::singleShot(0, dialog->LogOnButton(), &QPushButton::click);
    };
}

inline ModalScript::Step Close(std::string* text)
{
    return [text](QWidget* modal) {
        *text = MessageText(modal);
        modal->close();
    };
}

inline ModalScript::Step CloseDialog(bool* wasDialog = nullptr)
{
    return [wasDialog](QWidget* d) {
        auto* dialog = qobject_cast<CLogOnDialog*>(d);
        if (wasDialog) *wasDialog = dialog != nullptr;
        if (dialog) QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
    };
}
