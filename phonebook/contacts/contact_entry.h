#pragma once
// A contact as the tree shows it, and the ten strings the contact dialog and number popup exchange.
#include <array>
#include <string>

struct ContactEntry {
    std::string contactId;  // key for ContactFolder::Load
    std::string displayName;
    std::string firstName;
    std::string lastName;
    std::string company;
};

// Index order is shared with the dialogs.
enum ContactField : size_t {
    kFirstName = 0,
    kLastName = 1,
    kDisplayName = 2,
    kCompany = 3,
    kBusiness = 4,
    kBusiness2 = 5,
    kHome = 6,
    kHome2 = 7,
    kMobile = 8,
    kOther = 9,
    kContactFieldCount = 10,
};

using ContactDetails = std::array<std::string, kContactFieldCount>;
