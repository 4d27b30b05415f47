#pragma once
// The interface of the keyring module (libpelmora_keyring.so): the Secret Service through
// libsecret, whose GLib, GIO and libgcrypt are opened only when a session bus is there to use.
#include <cstddef>

extern "C" {

enum PelmoraKeyringStatus { kPelmoraKeyringFound = 0, kPelmoraKeyringMissing = 1, kPelmoraKeyringUnavailable = 2 };

// The stored text of the protection key into text (NUL-terminated, at most size - 1 characters;
// a longer one counts as missing). Gives up after a few seconds when the keyring does not answer.
int pelmora_keyring_lookup(char* text, size_t size);
// Stores the text in place of any earlier one; non-zero when it was stored.
int pelmora_keyring_store(const char* text);
}

inline constexpr const char* kKeyringModuleName = "libpelmora_keyring.so";
inline constexpr const char* kKeyringLookupName = "pelmora_keyring_lookup";
inline constexpr const char* kKeyringStoreName = "pelmora_keyring_store";
