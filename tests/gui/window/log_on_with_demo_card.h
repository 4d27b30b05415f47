#pragma once
// Logs the window on through its log-on dialog with the demo card, as a user does; waits (bounded)
// until it has registered.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/service_client/modal_script.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"

inline bool LogOnWithDemoCard(CMainWindow& window)
{
    ModalScript logOn({[](QWidget* d) {
        auto* dialog = qobject_cast<CLogOnDialog*>(d);
        if (!dialog) return;
        dialog->AccountEdit()->setText("123456789012");
        dialog->PinEdit()->setText("4321");
        QTimer::singleShot(0, dialog->LogOnButton(), &QPushButton::click);
    }});
    window.RunLogOn(0);
    return logOn.Done() && QTest::qWaitFor([&] { return window.registrationState == 2; }, 30000);
}
