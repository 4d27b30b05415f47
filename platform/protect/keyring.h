#pragma once
// The protection key in the Secret Service, through the keyring module. Every call gives up
// quickly: without a reachable session bus it answers at once, and a keyring that does not answer
// is abandoned after a short time.
#include <optional>

#include "protect/user_key.h"

namespace platform::protect {

// True when DBUS_SESSION_BUS_ADDRESS names a bus that accepts connections.
bool SessionBusReachable();

enum class KeyringResult { Found, Missing, Unavailable };

KeyringResult LookupKeyringKey(Key& key);
bool StoreKeyringKey(const Key& key);

}  // namespace platform::protect
