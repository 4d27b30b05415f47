// A damaged settings database: the phone goes on with empty settings and tells the user once, in
// a message box, where the damaged file was kept.
#include <fstream>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/settings_reset.h"
#include "core/settings_store.h"
#include "support/private_settings.h"

// A sound database is written first so that folder and file exist, then its content is replaced by
// 8192 bytes of 'x'. The next read has to keep that file under a new name and answer with the
// default.
TEST(SettingsReset, ADamagedDatabaseIsToldOfOnceWithWhereItWasKept)
{
    PrivateSettings home;
    SettingsStore::WriteString("Version", "Language", "DE");
    // Comes before the overwriting, so that the read below opens the file afresh and meets the
    // damage.
    platform::reg::ResetConnections();
    const std::filesystem::path folder = home.config() / "Zephlin";
    std::ofstream(folder / "HKCU.db", std::ios::binary | std::ios::trunc) << std::string(8192, 'x');

    EXPECT_EQ(SettingsStore::GetString("Version", "Language", "EN"), "EN") << "the settings start afresh";
    std::filesystem::path kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("HKCU.db.damaged-")) kept = entry.path();
    ASSERT_FALSE(kept.empty());

    QString shown;
    // Queued before the call, because the box blocks inside it; the timer fires in the box's own
    // event loop.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    EXPECT_EQ(TellOfSettingsReset(nullptr, "Pelmora Internet Telephone"), 1);
    EXPECT_TRUE(shown.contains(QString::fromStdString(kept.string()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("reset")) << shown.toStdString();
    EXPECT_EQ(TellOfSettingsReset(nullptr, "Pelmora Internet Telephone"), 0) << "told once";
}
