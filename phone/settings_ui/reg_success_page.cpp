/*
 * Shows a wizard's closing page as three numbered paragraphs with fixed gaps between them. The
 * choice of Back and Finish waits until the page becomes active and is skipped while the page has
 * no sheet.
 */
#include "settings_ui/reg_success_page.h"

#include <QVBoxLayout>

#include "settings_ui/property_sheet.h"

namespace {

constexpr int kDialogId = 245;

}  // namespace

CRegSuccess::CRegSuccess() : CPropertyPage(kDialogId, "Configuration Wizard Completed")
{
    AddParagraph(2000, "The configuration of the Internet Telephone has been successfully completed.");
    Body()->addSpacing(8);
    AddParagraph(2001, "The Internet Telephone will now be started. To begin making telephone calls you must enter "
                       "the account number and PIN located on your calling card.");
    Body()->addSpacing(8);
    AddParagraph(2002, "Thank you for choosing the Internet Telephone.");
    Body()->addStretch(1);
}

void CRegSuccess::OnSetActive()
{
    if (Sheet()) Sheet()->SetWizardButtons(CPropertySheet::kBack | CPropertySheet::kFinish);
}
