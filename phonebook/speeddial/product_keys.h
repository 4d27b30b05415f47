/*
 * Names the registry paths that are passed together with Hive::CurrentUser; every constant spells
 * out its path in full, so a change to kProduct does not reach the five others.
 */
#pragma once
// Registry keys of the phone book, all below HKEY_CURRENT_USER.
namespace product_keys {

inline constexpr const char* kProduct = "Software\\Zephlin\\Pelmora";
inline constexpr const char* kPhoneBook = "Software\\Zephlin\\Pelmora\\AddIns\\Phone Book";
inline constexpr const char* kAddIns = "Software\\Zephlin\\Pelmora\\AddIns";
inline constexpr const char* kSpeedDial = "Software\\Zephlin\\Pelmora\\AddIns\\Speed Dial Manager";
inline constexpr const char* kCallList = "Software\\Zephlin\\Pelmora\\Call List";
inline constexpr const char* kConfiguration = "Software\\Zephlin\\Pelmora\\Configuration";

}  // namespace product_keys
