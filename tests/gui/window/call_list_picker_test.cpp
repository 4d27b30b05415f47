// The call-list picker opened by WM_PHONE_CALL_LIST_PICKER, chosen with the digit keys, and the
// about box of the context menu.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "core/window_messages.h"
#include "gui/service_client/modal_script.h"
#include "registry/registry.h"
#include "service/service_client.h"
#include "window/about_box.h"
#include "window/call_list_picker.h"
#include "window/hyper_link.h"
#include "window/main_window.h"
#include "window/picture_panel.h"

namespace {

// Drives the call-list picker and the about box through a real main window, as window messages,
// keys and clicks reach them. The picker tests put calls into the window's list, open the picker
// by message, act on its table or buttons, wait until the window holds no picker, and then read
// displayNumber for the outcome. The service state's modalDialogOpen flag ties the dialogs
// together: it is set while one is up, and while it is set no picker or context menu opens.
class PickerTest : public ::testing::Test {
protected:
    PickerTest()
    {
        // The start parameters and the registry outlive a single test, so both are reset before
        // the window is built.
        StartParams() = StartParameters{};
        platform::reg::DeleteKeyTree(platform::reg::Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Call List");
        window = std::make_unique<CMainWindow>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void Call(int count)
    {
        // The last number pushed is the newest and lands in row 0. Row r therefore ends in 10 +
        // count - 1 - r: after Call(5), row 2 shows 020 7946 0012.
        for (int i = 0; i < count; ++i) PushCallListEntry(window->callList, "020 7946 00" + std::to_string(10 + i));
    }
    CCallListPicker* OpenPicker()
    {
        window->SendMessage(WM_PHONE_CALL_LIST_PICKER, 0);
        // Null here means that the window refused to open a picker.
        return window->CallListPicker();
    }
    // What the picker's list shows in a column, top row first.
    static QStringList Column(CCallListPicker* picker, int column)
    {
        QStringList texts;
        // item() returns null for a cell without an item, so this relies on the picker filling
        // rows that have no call too.
        for (int row = 0; row < picker->List()->rowCount(); ++row) texts << picker->List()->item(row, column)->text();
        return texts;
    }
    // Once this returns true the window has let go of its picker, so a pointer obtained from
    // OpenPicker() must not be used any more.
    bool WaitClosed() { return QTest::qWaitFor([&] { return window->CallListPicker() == nullptr; }, 5000); }

    std::unique_ptr<CMainWindow> window;
};

}  // namespace

TEST_F(PickerTest, EmptyListShowsTenKeysAndSelectChangesNothing)
{
    // Digits are typed first so that an unchanged display can be told from an emptied one.
    QTest::keyClicks(window.get(), "0201");
    CCallListPicker* picker = OpenPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowTitle(), "Call List");
    EXPECT_EQ(picker->List()->horizontalHeaderItem(0)->text(), "Key");
    EXPECT_EQ(picker->List()->horizontalHeaderItem(1)->text(), "Phone Number");
    EXPECT_EQ(Column(picker, 0), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(Column(picker, 1), QStringList(10, QString()));
    // -1 means no row is selected, so Select has no number to hand over.
    EXPECT_EQ(picker->SelectedRow(), -1);
    EXPECT_TRUE(window->Service()->state.modalDialogOpen);
    QTest::mouseClick(picker->SelectButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(window->displayNumber, "0201");
    EXPECT_FALSE(window->Service()->state.modalDialogOpen);
}

TEST_F(PickerTest, DigitKeysChooseRowsWithinTheList)
{
    Call(5);
    CCallListPicker* picker = OpenPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(Column(picker, 1).mid(0, 6),
              QStringList({"020 7946 0014", "020 7946 0013", "020 7946 0012", "020 7946 0011", "020 7946 0010", ""}));
    EXPECT_EQ(picker->SelectedRow(), 0);
    // Key 7 means row 6, but five calls fill only rows 0 to 4, so the selection stays where it
    // was.
    QTest::keyClick(picker->List(), Qt::Key_7);
    EXPECT_EQ(picker->SelectedRow(), 0);
    QTest::keyClick(picker->List(), Qt::Key_3);
    EXPECT_EQ(picker->SelectedRow(), 2);
    QTest::keyClick(picker->List(), Qt::Key_Return);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(window->displayNumber, "020 7946 0012");
}

TEST_F(PickerTest, ZeroTakesTheTenthAndADoubleClickSelects)
{
    Call(10);
    CCallListPicker* picker = OpenPicker();
    ASSERT_TRUE(picker);
    QTest::keyClick(picker->List(), Qt::Key_0);
    EXPECT_EQ(picker->SelectedRow(), 9);
    picker->MoveSelection(-1);
    EXPECT_EQ(picker->SelectedRow(), 8);
    // visualItemRect() is in viewport coordinates, so the clicks go to viewport() and not to the
    // table itself.
    const QRect cell = picker->List()->visualItemRect(picker->List()->item(1, 1));
    // A double click: press and release, then the second press.
    QTest::mouseClick(picker->List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(picker->List()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(window->displayNumber, "020 7946 0018");
}

TEST_F(PickerTest, CancelAndEscapeLeaveTheNumberAndNoSecondPickerOpens)
{
    Call(3);
    CCallListPicker* picker = OpenPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(OpenPicker(), picker);
    // The window's pointer alone would not reveal a second picker, so the application's top-level
    // widgets are counted as well.
    EXPECT_EQ(QApplication::topLevelWidgets().count(picker), 1);
    QTest::mouseClick(picker->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(window->displayNumber, "");

    picker = OpenPicker();
    ASSERT_TRUE(picker);
    QTest::keyClick(picker->List(), Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(window->displayNumber, "");

    // Another modal dialog of the phone is open: no picker.
    window->Service()->state.modalDialogOpen = true;
    EXPECT_EQ(OpenPicker(), nullptr);
    window->Service()->state.modalDialogOpen = false;
}

TEST_F(PickerTest, AboutBoxShowsTitleVersionAccountAndTheHomePageLink)
{
    SettingsStore::WriteString("Service", "Home Page", "home.pelmora.example");
    bool modalWhileShown = false;
    bool noMenuWhileShown = false;
    std::map<int, QString> fields;
    QString url, linkText;
    QSize picture;
    // The box is modal and SendMessage returns only after it closes, so the script reads it from
    // inside and copies the values into locals that outlive it.
    ModalScript script({[&](QWidget* modal) {
        auto* box = qobject_cast<CAboutBox*>(modal);
        ASSERT_TRUE(box);
        modalWhileShown = window->Service()->state.modalDialogOpen;
        window->ShowContextMenu(QPoint(10, 10));
        noMenuWhileShown = window->OpenMenu() == nullptr;
        for (int id : {CAboutBox::kIdTitle, CAboutBox::kIdVersion, CAboutBox::kIdAccountNumber})
            fields[id] = box->Field(id)->text();
        url = box->Link()->URL();
        linkText = box->Link()->isVisibleTo(box) ? box->Link()->text() : QString("(hidden)");
        picture = box->Picture()->size();
        QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    }});
    window->settings.accountNumber = "123456789012";
    window->SendMessage(WM_COMMAND, MakeWParam(kCommandAbout, 0));
    // If the script had not run, the locals would still hold their initial values, so this is
    // checked before them.
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(modalWhileShown);
    EXPECT_TRUE(noMenuWhileShown);
    EXPECT_EQ(fields[CAboutBox::kIdTitle], "Pelmora Internet Telephone");
    EXPECT_EQ(fields[CAboutBox::kIdVersion].toStdString(), window->versionString);
    EXPECT_EQ(fields[CAboutBox::kIdAccountNumber], "123456789012");
    EXPECT_EQ(url, "http://home.pelmora.example");
    EXPECT_EQ(linkText, "home.pelmora.example");
    EXPECT_EQ(picture, QSize(120, 260));
    EXPECT_FALSE(window->Service()->state.modalDialogOpen);
}
