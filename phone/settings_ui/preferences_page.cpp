/*
 * Shows eight check boxes and keeps them in step with the flags in choices. The constructor builds
 * the boxes; OnInitDialog, run at the first showing, decides which are visible from the public
 * flags and ticks them from choices, so those members must be filled before then. Leaving the page
 * copies the ticks back into choices, and applying copies them again and sends the owner a message
 * that carries the page.
 */
#include "settings_ui/preferences_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/window_messages.h"

namespace {

constexpr int kDialogId = 321;
// Control identifiers run without gaps from here, so id - kFirstId is the index into boxes_,
// kChoiceOf and the text table: 1049 gives 4.
constexpr int kFirstId = CPreferences::kIdRememberPin;

// The choice behind each control, 1045 to 1052.
bool PreferenceChoices::*const kChoiceOf[] = {
    &PreferenceChoices::rememberPin, &PreferenceChoices::showBalance, &PreferenceChoices::showAvailableTime,
    &PreferenceChoices::showPopups,  &PreferenceChoices::cyberSave,   &PreferenceChoices::showAccountInfo,
    &PreferenceChoices::userLogging, &PreferenceChoices::showLinks,
};

}  // namespace

CPreferences::CPreferences() : CPropertyPage(kDialogId, "Preferences")
{
    // Looked up by position and not by the identifier in each pair, so the entries must stay in
    // identifier order.
    const std::pair<int, const char*> texts[] = {
        {kIdRememberPin, "Remember my PIN on this computer."},
        {kIdShowBalance, "Enable Account Balance Display"},
        {kIdShowAvailableTime, "Enable Available Call Time Display"},
        {kIdShowPopups, "Enable Pop-up Messages"},
        {kIdAlwaysUseAccount, "Always use this account number and PIN."},
        {kIdAccountKey, "Enable $ Button"},
        {kIdLocalLogging, "Enable Local Call Logging"},
        {kIdWebLinks, "Enable Web Links and Menu"},
    };
    // The account choices sit together at the top, the warning below them; one of the two shows.
    for (int id : {kIdRememberPin, kIdAlwaysUseAccount, kIdShowBalance, kIdShowAvailableTime, kIdShowPopups,
                   kIdAccountKey, kIdLocalLogging, kIdWebLinks}) {
        auto* box = new QCheckBox(Text(id, texts[id - kFirstId].second), this);
        // The slot follows the identifier, not the order of creation: kIdAlwaysUseAccount is built
        // second but goes into slot 4.
        boxes_[static_cast<size_t>(id - kFirstId)] = box;
        Body()->addWidget(box);
        // clicked comes from the user and not from setChecked, so filling the boxes in ShowChoices
        // does not turn Apply on.
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
        if (id == kIdAlwaysUseAccount) {
            auto* warning = new QLabel(Text(2000, "WARNING: This will allow anyone using this computer to use this "
                                                  "account."), this);
            warning->setWordWrap(true);
            warning->setContentsMargins(20, 0, 0, 8);
            Body()->addWidget(warning);
        }
    }
    // These two stay hidden unless OnInitDialog finds publicTerminalAdmin set.
    Box(kIdAlwaysUseAccount)->hide();
    Box(kIdAccountKey)->hide();
    // The template hides these two; their values are carried through.
    Box(kIdLocalLogging)->hide();
    Box(kIdWebLinks)->hide();
    Body()->addStretch(1);
}

QCheckBox* CPreferences::Box(int id) const { return boxes_[static_cast<size_t>(id - kFirstId)]; }

void CPreferences::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (publicTerminalAdmin) {
        // Shown before the PIN box goes, so that a focus on that box passes to its neighbour.
        Box(kIdAlwaysUseAccount)->show();
        Box(kIdAccountKey)->show();
        Box(kIdRememberPin)->hide();
    }
    Box(kIdShowAvailableTime)->setVisible(availableTimeAllowed);
    Box(kIdShowPopups)->setVisible(popupsAllowed);
    ShowChoices();
}

void CPreferences::ShowChoices()
{
    // Hidden boxes are filled as well, because ReadChoices reads all eight and would otherwise
    // overwrite their flags with false.
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(choices.*kChoiceOf[i]);
}

void CPreferences::ReadChoices()
{
    for (size_t i = 0; i < boxes_.size(); ++i) choices.*kChoiceOf[i] = boxes_[i]->isChecked();
}

bool CPreferences::OnKillActive()
{
    ReadChoices();
    return true;
}

bool CPreferences::OnApply()
{
    ReadChoices();
    // The message carries this page's address, so choices has to be up to date before it goes out.
    SendToOwner(WM_PHONE_PREFERENCES, reinterpret_cast<int64_t>(this));
    return true;
}
