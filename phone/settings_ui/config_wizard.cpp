#include "settings_ui/config_wizard.h"

#include "settings_ui/dial_rules_page.h"
#include "settings_ui/intro_page.h"
#include "settings_ui/reg_success_page.h"

CConfig::CConfig(const QString& caption, bool fullConfiguration, bool askCountry, MessageTarget* owner,
                 QWidget* parent, int startPage)
    : CPropertySheet(caption, Style::kWizard, owner, parent, startPage),
      fullConfiguration_(fullConfiguration),
      askCountry_(askCountry)
{
    if (fullConfiguration_) AddPage(intro_ = new CIntro(askCountry_, fullConfiguration_));
    if (fullConfiguration_ && askCountry_) AddPage(dialRules_ = new CDialRules);
    AddAudioPages();
    if (fullConfiguration_) AddPage(regSuccess_ = new CRegSuccess);
}

void CConfig::AddAudioPages() {}
