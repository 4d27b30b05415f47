/*
 * Builds the wizard's welcome page and, when a country is wanted, turns the user's pick into
 * dialing codes. On opening, the list is filled from the telephony data or, failing that, from a
 * file; the stored country is preselected and its codes are copied into values. Later changes of
 * the selection refresh the codes, while the page writes the country's name only when Next is
 * pressed in a full configuration. An entry of the combo box carries its row in countries_, which
 * links the sorted list to the unsorted table.
 */
#include "settings_ui/intro_page.h"

#include <algorithm>
#include <numeric>

#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/window_messages.h"
#include "resources/string_table.h"
#include "settings_ui/property_sheet.h"
#include "window/required_label.h"

namespace {

constexpr int kDialogId = 239;
constexpr uint32_t kNoCountry = 6406;
constexpr uint32_t kMissingFile = 6501, kMissingFileCaption = 6500;

}  // namespace

CIntro::CIntro(bool askCountry, bool fullConfiguration)
    : CPropertyPage(kDialogId, "Internet Telephone Configuration Wizard"),
      askCountry_(askCountry),
      fullConfiguration_(fullConfiguration)
{
    AddParagraph(2000, "Welcome to the Internet Telephone.");
    Body()->addSpacing(6);
    AddParagraph(2001, "This wizard sets up the Internet Telephone on this computer: the dialing rules of your "
                       "country and your sound devices.");
    Body()->addSpacing(6);
    selectNote_ = AddParagraph(2002, "Select your country, then click Next to continue.");
    Body()->addSpacing(6);
    countryLabel_ = new QLabel(Text(kIdCountryLabel, "&Country"), this);
    countryBox_ = new QComboBox(this);
    countryBox_->setMinimumContentsLength(24);
    countryBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    countryLabel_->setBuddy(countryBox_);
    mark_ = RequiredLabel(kIdMark, "*");
    auto* row = new QHBoxLayout;
    row->addWidget(countryLabel_);
    row->addWidget(countryBox_, 1);
    row->addWidget(mark_);
    Body()->addLayout(row);
    Body()->addStretch(1);
    requiredNote_ = RequiredLabel(kIdRequiredNote, "* Required Field");
    Body()->addWidget(requiredNote_);
    connect(countryBox_, &QComboBox::currentIndexChanged, this, [this] { OnSelectionChange(); });
}

std::string CIntro::CleanCountryName(std::string_view name)
{
    const char* blanks = " \t\r\n\f\v";
    const size_t first = name.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The length runs from the first to the last character that is no blank: for "  Peru " these
    // are positions 2 and 5, so 4 characters are kept.
    std::string cleaned(name.substr(first, name.find_last_not_of(blanks) - first + 1));
    std::erase_if(cleaned, [](char c) { return std::string_view("?%=&\"'").find(c) != std::string_view::npos; });
    return cleaned;
}

void CIntro::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Without the country question the list is never filled, so values keeps what was put there
    // from outside.
    if (!askCountry_) {
        for (QWidget* w : std::initializer_list<QWidget*>{countryBox_, countryLabel_, mark_, requiredNote_, selectNote_})
            w->hide();
        return;
    }
    FillCountryList();
    SelectCountry(values.country);
    // SelectCountry blocks the box's signals, so the codes have to be fetched by an explicit call.
    OnSelectionChange();
}

void CIntro::FillCountryList()
{
    // The first item added to an empty combo box becomes current; unblocked, that signal would
    // overwrite the codes in values before the stored country is looked up.
    const QSignalBlocker quiet(countryBox_);
    countryBox_->clear();
    std::optional<CountryTable> table = CountriesFromTelephony(ActiveLanguage());
    if (!table) table = CountriesFromFile();
    if (!table) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(LoadString(kMissingFileCaption)),
                        QString::fromStdString(LoadString(kMissingFile)), QMessageBox::Ok, this);
        box.exec();
        // The table is emptied to match the cleared box. With nothing to select, Next is refused
        // in a full configuration.
        countries_ = {};
        return;
    }
    countries_ = std::move(*table);
    // The list is sorted by name while each entry keeps its row.
    std::vector<int> order(countries_.names.size());
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> names;
    names.reserve(order.size());
    for (const std::string& name : countries_.names) names.push_back(QString::fromStdString(name));
    // Row numbers are sorted instead of the names: with the rows Chile, Austria the order becomes
    // 1, 0, so the first entry shows Austria and carries row 1.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(names[a], names[b]) < 0; });
    for (int row : order) countryBox_->addItem(names[row], row);
}

void CIntro::SelectCountry(const std::string& name)
{
    const QSignalBlocker quiet(countryBox_);
    const QString wanted = QString::fromStdString(name);
    int found = -1;
    // An empty name is no country: nothing is preselected.
    if (!wanted.isEmpty())
        for (int i = 0; i < countryBox_->count() && found < 0; ++i)
            if (countryBox_->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) found = i;
    // found is still -1 when no entry begins with the name, and that clears the selection.
    countryBox_->setCurrentIndex(found);
}

void CIntro::OnSelectionChange()
{
    const int index = countryBox_->currentIndex();
    if (index < 0) return;
    const auto row = static_cast<size_t>(countryBox_->itemData(index).toInt());
    // Names and rows are stored separately; an entry without a row of codes leaves the previous
    // codes standing.
    if (row >= countries_.rows.size()) return;
    values.internationalPrefix = countries_.rows[row].internationalRule;
    values.nationalPrefix = countries_.rows[row].nationalRule;
    values.countryCode = std::to_string(countries_.rows[row].countryCode);
}

void CIntro::OnSetActive()
{
    if (Sheet()) Sheet()->SetWizardButtons(CPropertySheet::kNext);
}

bool CIntro::OnWizardNext()
{
    if (!askCountry_) return true;
    if (fullConfiguration_) {
        values.country = CleanCountryName(countryBox_->currentText().toStdString());
        if (values.country.empty()) {
            if (Sheet()) Sheet()->SetActivePage(this);
            countryBox_->setFocus();
            ShowMessage(kNoCountry, countryBox_);
            return false;
        }
        // The message carries just the sheet's pointer, so the country and codes must be in values
        // before it is sent.
        SendToOwner(WM_PHONE_COUNTRY_CHOSEN, reinterpret_cast<int64_t>(Sheet()));
        SelectCountry(values.country);
    }
    return true;
}
