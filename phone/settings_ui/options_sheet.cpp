/*
 * Builds the tabbed options dialog by creating the four pages and handing each one to the base
 * sheet, which shows them in the order of the AddPage calls.
 */
#include "settings_ui/options_sheet.h"

#include "resources/string_table.h"
#include "settings_ui/advanced_page.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/preferences_page.h"
#include "settings_ui/proxy_settings_page.h"

namespace {

constexpr uint32_t kCaptionString = 5002;  // "Internet Telephone Options"

}  // namespace

COptions::COptions(MessageTarget* owner, QWidget* parent, int startPage)
    : CPropertySheet(QString::fromStdString(LoadString(kCaptionString)), Style::kTabbed, owner, parent, startPage),
      dialRules_(new CDialRules),
      preferences_(new CPreferences),
      proxySettings_(new CProxySettings),
      advanced_(new CAdvanced)
{
    dialRules_->wizardMode = false;
    // startPage counts pages in this order, so moving a call changes which tab a given number
    // opens.
    AddPage(dialRules_);
    AddPage(preferences_);
    AddPage(proxySettings_);
    AddPage(advanced_);
}
