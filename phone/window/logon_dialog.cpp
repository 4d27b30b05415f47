/*
 * Builds the log-on dialog from the coordinates of its dialog resource and moves the values
 * between its fields and the caller's account. The account strings and the options are held by
 * reference, so they must outlive the dialog, and edits reach the caller directly. Log On copies
 * the fields out, lets CheckLogOnValues clean and test them, and ends the dialog when they pass.
 * Close and Escape copy them out untested. Settings and help are passed on as messages to the
 * parent window, and the dialog stays open.
 */
#include "window/logon_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "core/start_parameters.h"
#include "resources/resource_paths.h"
#include "resources/string_table.h"
#include "window/phone_tool_tip.h"
#include "window/window_message.h"
#include "core/window_messages.h"

namespace {

constexpr int kDialogId = 208;
constexpr size_t kAccountLimit = 16;
constexpr size_t kPinLimit = 8;

// Dialog units of resource 208 (213 x 110 with its 8-point font) to pixels of the 320 x 179
// log-on picture.
QRect Units(int x, int y, int cx, int cy)
{
    // Factors of 1.5 across and 1.625 down, rounded to the nearest pixel: 213 gives 640 / 2 = 320
    // and 110 gives 1434 / 8 = 179.
    auto px = [](int v) { return (v * 3 + 1) / 2; };
    auto py = [](int v) { return (v * 13 + 4) / 8; };
    return QRect(px(x), py(y), px(cx), py(cy));
}

// "MS Sans Serif" where it exists, else the fonts with its (Arial's) metrics.
QFont DialogFont(QFont::Weight weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(weight);
    return font;
}

// A check box as wide and high as its text needs, from its place in the resource: wider to the
// right, and moved left where a translation would run past the fields' right edge.
void FitCheckBox(QCheckBox* box, const QRect& place)
{
    // 207 units is where both edit fields end (130 + 77 and 172 + 35); in pixels the last column
    // is 310.
    const int rightEdge = Units(0, 0, 207, 0).right();
    const QSize need = box->sizeHint();
    QRect r(place.topLeft(), QSize(std::max(place.width(), need.width()), std::max(place.height(), need.height())));
    // Growth in height is shared above and below, so the box stays centred on its line: a place at
    // 102 that is 13 high has its centre at 108, and a box 17 high starts at 100.
    r.moveTop(place.center().y() - r.height() / 2);
    if (r.right() > rightEdge) r.moveRight(rightEdge);
    box->setGeometry(r);
}

// Text of nothing but white space gives an empty string. Once a first character is found, the
// search for the last one cannot fail.
std::string Trim(const std::string& text)
{
    const char* space = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string ApplicationTitle()
{
    const std::string& title = StartParams().applicationTitle;
    return title.empty() ? LoadApplicationTitle() : title;
}

QString Text(int control, const char* english)
{
    return QString::fromStdString(DialogText(kDialogId, static_cast<uint32_t>(control), english));
}

}  // namespace

// Both strings are changed in place even when the values are refused. Lengths are tested after
// trimming and before the characters, the account first, so "12x" as account gives 6602 and not
// 6603. The account needs at least 12 characters and the PIN 4: "123456789012" with " ab12 "
// passes and leaves "AB12". Letters outside ASCII arrive as UTF-8 bytes and are refused with 6603.
uint32_t CheckLogOnValues(std::string& accountNumber, std::string& pin)
{
    for (char& c : pin)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    accountNumber = Trim(accountNumber);
    pin = Trim(pin);
    if (accountNumber.size() <= 11) return 6602;
    if (pin.size() <= 3) return 6601;
    for (char c : accountNumber)
        if (c < '0' || c > '9') return 6603;
    for (char c : pin)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return 6603;
    return 0;
}

CLogOnDialog::CLogOnDialog(QWidget* parent, LogOnAccount account, LogOnDialogOptions& options)
    : CSkinDialog(parent), account_(account), options_(options)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    SetBackground(PhoneResource::kLogOnBackground);
    setFixedSize(Units(0, 0, 213, 110).size());

    // Set before the children are made: they inherit it, and FitCheckBox measures the boxes' texts
    // in it.
    setFont(DialogFont(QFont::Normal));

    accountEdit_ = new QLineEdit(this);
    accountEdit_->setGeometry(Units(130, 14, 77, 12));
    accountEdit_->setMaxLength(static_cast<int>(kAccountLimit));
    pinEdit_ = new QLineEdit(this);
    pinEdit_->setGeometry(Units(172, 37, 35, 12));
    pinEdit_->setEchoMode(QLineEdit::Password);
    pinEdit_->setMaxLength(static_cast<int>(kPinLimit));
    saveBox_ = new QCheckBox(Text(kIdSaveAccount, "Save Account Number"), this);
    FitCheckBox(saveBox_, Units(119, 63, 86, 8));
    saveBox_->hide();
    logOnButton_ = new QPushButton(Text(1, "Log On"), this);
    logOnButton_->setGeometry(Units(151, 85, 50, 14));
    logOnButton_->setDefault(true);
    closeButton_ = new QPushButton(Text(2, "Close"), this);
    closeButton_->setGeometry(Units(91, 85, 50, 14));
    settingsButton_ = new QPushButton(this);
    settingsButton_->setGeometry(Units(63, 85, 16, 14));
    settingsButton_->setAccessibleName(Text(kIdSettings, "Settings"));
    tunnelBox_ = new QCheckBox(Text(kIdTunnel, "VPN"), this);
    FitCheckBox(tunnelBox_, Units(71, 63, 31, 8));
    tunnelBox_->hide();
    helpButton_ = new QPushButton(Text(kIdHelp, "?"), this);
    helpButton_->setGeometry(Units(110, 37, 14, 12));
    // Otherwise a button that has focus would take over the Return key from Log On.
    for (QPushButton* b : {closeButton_, settingsButton_, helpButton_}) b->setAutoDefault(false);

    auto* accountLabel = new QLabel(Text(kIdAccountLabel, "Account Number:"), this);
    accountLabel->setGeometry(Units(55, 14, 69, 12));
    accountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* pinLabel = new QLabel(Text(kIdPinLabel, "PIN:"), this);
    pinLabel->setGeometry(Units(145, 37, 21, 12));
    pinLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    DataToControls();
    labelFont_ = DialogFont(QFont::DemiBold);
    for (QWidget* w : std::initializer_list<QWidget*>{accountLabel, pinLabel, accountEdit_, pinEdit_})
        w->setFont(labelFont_);

    toolTip_ = new CPhoneToolTip(this);
    toolTip_->AddWindowTool(accountEdit_, LoadString(4025));
    toolTip_->AddWindowTool(pinEdit_, LoadString(4026));
    toolTip_->AddWindowTool(settingsButton_, LoadString(4028));
    toolTip_->AddWindowTool(helpButton_, LoadString(4015));

    settingsButton_->setVisible(options_.showSettings);
    helpButton_->setVisible(options_.showHelp);
    // A locked account stays readable but cannot be edited, and the save box remains hidden.
    // Otherwise focus goes to the first field still to be filled: the account number when it is
    // empty, else the PIN.
    if (options_.lockAccount) {
        accountEdit_->setEnabled(false);
        pinEdit_->setEnabled(false);
    } else {
        saveBox_->setVisible(options_.showSaveAccount);
        (account_.accountNumber.empty() ? accountEdit_ : pinEdit_)->setFocus();
    }
    if (options_.tunnelOffered) {
        helpButton_->hide();
        tunnelBox_->show();
        tunnelBox_->setEnabled(!options_.lockTunnel);
    }
    // Set even while the box is hidden, because OnLogOn copies the box back into the option;
    // without this the caller's value would be lost.
    tunnelBox_->setChecked(options_.tunnelChecked);
    settingsButton_->setIcon(LoadIconResource(PhoneResource::kSettingsIcon));
    // Leaves 3 pixels on each side: the button is 24 x 23, the icon 18 x 17.
    settingsButton_->setIconSize(settingsButton_->size() - QSize(6, 6));

    connect(logOnButton_, &QPushButton::clicked, this, [this] { OnLogOn(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { OnClose(); });
    connect(settingsButton_, &QPushButton::clicked, this, [this] {
        if (parentWidget()) PostWindowMessage(parentWidget(), WM_PHONE_OPEN_OPTIONS);
    });
    // "?" is the main window's command: its help page.
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (parentWidget()) PostWindowMessage(parentWidget(), WM_COMMAND, MakeWParam(kIdHelp, BN_CLICKED));
    });
}

void CLogOnDialog::DataToControls()
{
    accountEdit_->setText(QString::fromStdString(account_.accountNumber));
    pinEdit_->setText(QString::fromStdString(account_.pin));
    saveBox_->setChecked(account_.saveAccount);
}

void CLogOnDialog::ControlsToData()
{
    account_.accountNumber = accountEdit_->text().toStdString();
    account_.pin = pinEdit_->text().toStdString();
    account_.saveAccount = saveBox_->isChecked();
}

// The message box is modal, so the field is selected only after it has been dismissed; the next
// typing then replaces the refused value. A null field leaves focus alone.
void CLogOnDialog::Refuse(uint32_t stringId, QLineEdit* field)
{
    QMessageBox::critical(this, QString::fromStdString(ApplicationTitle()),
                          QString::fromStdString(LoadProductString(stringId)));
    if (field) {
        field->selectAll();
        field->setFocus();
    }
}

void CLogOnDialog::OnLogOn()
{
    ControlsToData();
    const uint32_t refusal = CheckLogOnValues(account_.accountNumber, account_.pin);
    // A value that is too short returns before DataToControls, so the fields keep what was typed.
    if (refusal == 6602) return Refuse(refusal, accountEdit_);
    if (refusal == 6601) return Refuse(refusal, pinEdit_);
    // Shows the trimmed, upper-case values. Refusal 6603 comes after this and selects no field,
    // since the number does not tell which of the two was wrong.
    DataToControls();
    if (refusal != 0) return Refuse(refusal, nullptr);
    options_.tunnelChecked = tunnelBox_->isChecked();
    done(kLogOn);
}

// The tunnel choice is not copied here; only a successful Log On changes it.
void CLogOnDialog::OnClose()
{
    ControlsToData();
    done(kClose);
}

void CLogOnDialog::reject() { OnClose(); }

void CLogOnDialog::showEvent(QShowEvent* e)
{
    CSkinDialog::showEvent(e);
    // Over the phone even where no window manager keeps a dialog above its owner.
    raise();
    activateWindow();
}

void CLogOnDialog::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // Where the window system takes over the move, dragOffset_ stays empty and mouseMoveEvent does
    // nothing.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // The pointer's distance from the window's corner: a press at (500, 300) on a window at (400,
    // 250) keeps (100, 50), and a move to (510, 305) puts the window at (410, 255).
    dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CLogOnDialog::mouseMoveEvent(QMouseEvent* e)
{
    if (dragOffset_) move(e->globalPosition().toPoint() - *dragOffset_);
}

void CLogOnDialog::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) dragOffset_.reset();
}
