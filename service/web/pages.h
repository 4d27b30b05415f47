#pragma once
// The HTML pages the phone opens in the browser: the account page (balance and recent calls),
// help and customer service, and the page shown for a refused account.
#include <string>
#include <string_view>
#include <vector>

#include "account_db.h"

namespace service {

std::string EscapeHtml(std::string_view text);

std::string AccountPage(const Account& account, const std::vector<CallRecord>& calls);
std::string HelpPage(std::string_view version);
std::string CustomerServicePage(const Account& account);
std::string RefusedPage();

}  // namespace service
