/*
 * Shows a warning for each settings file that was reset.
 */
#include "core/settings_reset.h"

#include <QMessageBox>

#include "registry/reset_notices.h"

int TellOfSettingsReset(QWidget* parent, const std::string& title)
{
    const std::vector<std::string> kept = platform::reg::TakeResetNotices();
    for (const std::string& file : kept) {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                        QString::fromStdString(platform::reg::ResetNoticeText(file)), QMessageBox::Ok, parent);
        // exec waits until the box is closed, so several notices appear one after another.
        box.exec();
    }
    return static_cast<int>(kept.size());
}
