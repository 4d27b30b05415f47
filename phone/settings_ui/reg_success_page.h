#pragma once
// "Configuration Wizard Completed" (dialog 245): the wizard's last page, ended with Finish.
#include "settings_ui/property_page.h"

class CRegSuccess : public CPropertyPage {
    Q_OBJECT
public:
    CRegSuccess();

protected:
    void OnSetActive() override;
};
