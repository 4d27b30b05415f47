/*
 * Lets the user edit the two dialing prefixes and the country code, and hands them to the owner.
 * The texts are a working copy of values: ShowValues writes them, and ReadControls reads them back
 * when the page is left, applied or passed with Next. The defaults are a second set, which the
 * button copies into values. Apply and Next share HandOver, which refuses an empty required field
 * before it sends anything.
 */
#include "settings_ui/dial_rules_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/window_messages.h"
#include "settings_ui/page_validation.h"
#include "settings_ui/property_sheet.h"
#include "window/required_label.h"

namespace {

constexpr int kDialogId = 311;
constexpr uint32_t kNoInternationalPrefix = 6411, kNoCountryCode = 6412;

// Typing stops at the limit and takes digits only; a longer stored value is still shown.
QLineEdit* DigitsEdit(QWidget* parent, size_t limit)
{
    auto* edit = new QLineEdit(parent);
    // The validator matches the whole text, so the pattern needs no anchors: a limit of 4 gives
    // [0-9]{0,4}, which also allows an empty field.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(limit)), edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 6 + 16);
    return edit;
}

}  // namespace

CDialRules::CDialRules() : CPropertyPage(kDialogId, "Dialing Rules")
{
    AddParagraph(2000, "Enter the dialing rules of the telephones in your country. They let you dial numbers the "
                       "way you dial them at home.");
    Body()->addSpacing(8);

    auto* form = new QGridLayout;
    international_ = DigitsEdit(this, kInternationalLimit);
    national_ = DigitsEdit(this, kNationalLimit);
    countryCode_ = DigitsEdit(this, kCountryCodeLimit);
    internationalMark_ = RequiredLabel(1024, "*");
    countryCodeMark_ = RequiredLabel(1025, "*");
    auto addRow = [&](int row, const QString& label, QLineEdit* edit, QWidget* mark) {
        auto* text = new QLabel(label, this);
        text->setBuddy(edit);
        form->addWidget(text, row, 0);
        form->addWidget(edit, row, 1);
        if (mark) form->addWidget(mark, row, 2);
    };
    addRow(0, Text(2001, "&International dialing prefix:"), international_, internationalMark_);
    // No mark here: the national prefix may be empty, and HandOver accepts that.
    addRow(1, Text(2002, "Na&tional dialing prefix:"), national_, nullptr);
    addRow(2, Text(2003, "My &Country Code:"), countryCode_, countryCodeMark_);
    form->setColumnStretch(3, 1);
    Body()->addLayout(form);

    defaultsButton_ = new QPushButton(Text(kIdDefaults, "&Default Settings"), this);
    defaultsButton_->setMinimumWidth(defaultsButton_->sizeHint().width() + 12);
    // Stays hidden until OnInitDialog finds defaults to go back to.
    defaultsButton_->hide();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(defaultsButton_);
    buttonRow->addStretch(1);
    Body()->addSpacing(4);
    Body()->addLayout(buttonRow);
    Body()->addSpacing(8);
    AddParagraph(2004, "For example, in the United Kingdom the international prefix is 00, the national prefix 0 "
                       "and the country code 44.");
    Body()->addStretch(1);
    requiredNote_ = RequiredLabel(1027, "* Required Field");
    Body()->addWidget(requiredNote_);

    // textEdited comes only from the user's typing, so the setText calls in ShowValues neither
    // mark the page as modified nor enable the button.
    for (QLineEdit* edit : {international_, national_, countryCode_})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            SetModified();
            defaultsButton_->setEnabled(true);
        });
    connect(defaultsButton_, &QPushButton::clicked, this, [this] {
        // Only these three are copied, so anything else in values stays as it is.
        values.internationalPrefix = defaults.internationalPrefix;
        values.nationalPrefix = defaults.nationalPrefix;
        values.countryCode = defaults.countryCode;
        defaultsButton_->setEnabled(false);
        ShowValues();
        SetModified();
    });
}

// The same rules become both the current values and the defaults, so AtDefaults holds until an
// edit is read back. The texts are not touched; they follow when the page is next activated.
void CDialRules::TakeCountryRules(const DialingCodeValues& rules)
{
    values = rules;
    defaults = rules;
}

void CDialRules::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Defaults without a national prefix still count, but the two required values must be there.
    defaultsButton_->setVisible(!defaults.internationalPrefix.empty() && !defaults.countryCode.empty());
}

bool CDialRules::AtDefaults() const
{
    return values.internationalPrefix == defaults.internationalPrefix &&
           values.nationalPrefix == defaults.nationalPrefix && values.countryCode == defaults.countryCode;
}

void CDialRules::OnSetActive()
{
    // Compares values, not the texts, which works because OnKillActive has read the texts on
    // leaving. If the country code went from 44 to 49, the button is left enabled on return.
    if (AtDefaults()) defaultsButton_->setEnabled(false);
    ShowValues();
    if (wizardMode && Sheet()) Sheet()->SetWizardButtons(CPropertySheet::kBack | CPropertySheet::kNext);
}

void CDialRules::ShowValues()
{
    international_->setText(QString::fromStdString(values.internationalPrefix));
    national_->setText(QString::fromStdString(values.nationalPrefix));
    countryCode_->setText(QString::fromStdString(values.countryCode));
}

// Reads all three fields before storing any, so a field that fails leaves values as they were.
bool CDialRules::ReadControls()
{
    const auto international = ReadTextField(this, international_, kInternationalLimit);
    if (!international) return false;
    const auto national = ReadTextField(this, national_, kNationalLimit);
    if (!national) return false;
    const auto countryCode = ReadTextField(this, countryCode_, kCountryCodeLimit);
    if (!countryCode) return false;
    values.internationalPrefix = *international;
    values.nationalPrefix = *national;
    values.countryCode = *countryCode;
    return true;
}

bool CDialRules::OnKillActive() { return ReadControls(); }

// Sends the rules to the owner once both required fields are filled; false means that nothing was
// sent.
bool CDialRules::HandOver()
{
    if (!ReadControls()) return false;
    const auto refuse = [this](uint32_t text, QLineEdit* edit) {
        // In a settings sheet another page may be in front when Apply is pressed, so this one is
        // brought forward before the message points to its field. In the wizard it is already the
        // current page.
        if (!wizardMode && Sheet()) Sheet()->SetActivePage(this);
        ShowMessage(text, edit);
        return false;
    };
    if (values.internationalPrefix.empty()) return refuse(kNoInternationalPrefix, international_);
    if (values.countryCode.empty()) return refuse(kNoCountryCode, countryCode_);
    // The owner gets a pointer to this page, not a copy of the rules. The texts are then set again
    // from values, so a change made there during the message would show.
    SendToOwner(WM_PHONE_DIALING_RULES, reinterpret_cast<int64_t>(this));
    ShowValues();
    return true;
}

bool CDialRules::OnApply() { return HandOver(); }

bool CDialRules::OnWizardNext() { return HandOver(); }
