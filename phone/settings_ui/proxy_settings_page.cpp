/*
 * Edits the proxy mode with its address, ports and credentials. The public members hold the data:
 * OnInitDialog copies them into the controls at the first showing, ReadControls copies the
 * controls back when the page is left, and OnApply reads once more, trims the texts and writes
 * everything to the settings store. The mode takes another path, since a click on a radio button
 * stores it at once. A port that fails its check stops both leaving and applying.
 */
#include "settings_ui/proxy_settings_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/settings_store.h"
#include "settings_ui/page_validation.h"

namespace {

constexpr int kDialogId = 336;
constexpr const char* kSection = "Network\\Proxy";

// Strips spaces only, at both ends; tabs and inner spaces stay, and a text of nothing but spaces
// becomes empty.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For "  ab " first is 2 and the last non-space is at 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

CProxySettings::CProxySettings() : CPropertyPage(kDialogId, "HTTP Proxy Server")
{
    auto* group = new QButtonGroup(this);
    const std::pair<int, const char*> modeTexts[] = {{kIdNoProxy, "No Proxy Server"},
                                                     {kIdSystemProxy, "Use Internet Explorer Settings"},
                                                     {kIdManualProxy, "Use the following Proxy Server Settings:"}};
    for (int m = 0; m < 3; ++m) {
        modes_[m] = new QRadioButton(Text(modeTexts[m].first, modeTexts[m].second), this);
        // The button's id in the group is the mode value itself, so the order of modeTexts fixes
        // what 0, 1 and 2 mean.
        group->addButton(modes_[m], m);
        Body()->addWidget(modes_[m]);
    }
    // idClicked follows a user's click, not setChecked, which is why OnInitDialog has to call
    // EnableManualFields itself.
    connect(group, &QButtonGroup::idClicked, this, [this](int m) {
        mode = m;
        EnableManualFields();
        SetModified();
    });

    auto* form = new QGridLayout;
    form->setContentsMargins(20, 4, 0, 0);
    auto edit = [this](bool digits) {
        auto* e = new QLineEdit(this);
        if (digits) {
            // The pattern keeps out everything but digits, yet it allows an empty field and
            // numbers of any size; ReadIntegerField checks those later.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
            e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 7 + 16);
        }
        return e;
    };
    address_ = edit(false);
    httpPort_ = edit(true);
    httpsPort_ = edit(true);
    user_ = edit(false);
    password_ = edit(false);
    password_->setEchoMode(QLineEdit::Password);
    const std::pair<const char*, QLineEdit*> rows[] = {{"A&ddress:", address_},     {"HTTP &Port:", httpPort_},
                                                       {"HTTP&S Port:", httpsPort_}, {"&User Name:", user_},
                                                       {"Pass&word:", password_}};
    int row = 0;
    for (const auto& [label, field] : rows) {
        // Text identifiers come from the row number, 2000 for the address to 2004 for the
        // password, so reordering rows also changes which translated text each field gets.
        auto* text = new QLabel(Text(2000 + row, label), this);
        // The buddy makes the label's "&" shortcut move the focus to its field.
        text->setBuddy(field);
        form->addWidget(text, row, 0);
        form->addWidget(field, row, 1, Qt::AlignLeft);
        ++row;
    }
    form->setColumnStretch(1, 1);
    Body()->addLayout(form);
    Body()->addStretch(1);
}

QRadioButton* CProxySettings::ModeButton(int m) const { return modes_[m]; }

void CProxySettings::OnInitDialog()
{
    // Any mode other than 1 or 2 selects the first button, which also keeps the index inside the
    // array.
    modes_[mode == 1 || mode == 2 ? mode : 0]->setChecked(true);
    address_->setText(QString::fromStdString(address));
    user_->setText(QString::fromStdString(user));
    password_->setText(QString::fromStdString(password));
    httpPort_->setText(QString::number(httpPort));
    httpsPort_->setText(QString::number(httpsPort));
    EnableManualFields();
    CPropertyPage::OnInitDialog();
}

void CProxySettings::EnableManualFields()
{
    for (QLineEdit* e : {address_, httpPort_, httpsPort_, user_, password_}) e->setEnabled(mode == 2);
}

bool CProxySettings::ReadControls()
{
    // Both ports are checked before any member is assigned, so a refusal leaves all the members as
    // they were.
    const auto http = ReadIntegerField(this, httpPort_, kMinPort, kMaxPort);
    if (!http) return false;
    const auto https = ReadIntegerField(this, httpsPort_, kMinPort, kMaxPort);
    if (!https) return false;
    httpPort = *http;
    httpsPort = *https;
    address = address_->text().toStdString();
    user = user_->text().toStdString();
    password = password_->text().toStdString();
    return true;
}

bool CProxySettings::OnKillActive() { return ReadControls(); }

bool CProxySettings::OnApply()
{
    if (!ReadControls()) return false;
    // Trimming has to follow ReadControls, which puts the text back into the members exactly as
    // typed. The edits themselves are not changed.
    address = Trim(address);
    user = Trim(user);
    password = Trim(password);
    SettingsStore::WriteInt(kSection, "Status", mode);
    SettingsStore::WriteString(kSection, "Address", address);
    SettingsStore::WriteString(kSection, "Username", user);
    SettingsStore::WriteProtected(kSection, "Password", password);
    SettingsStore::WriteInt(kSection, "HTTP", httpPort);
    SettingsStore::WriteInt(kSection, "HTTPS", httpsPort);
    return true;
}
