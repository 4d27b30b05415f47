#pragma once
// The account token every request carries in key=: "account,PIN,version,address,language",
// enciphered with the token key (TokenKey) and written as hexadecimal.
#include <string>
#include <vector>

struct ServiceHost;
struct ServiceState;

// Derives the token key from ServiceSettings::TokenPassphrase(); 0 on success.
int InitTokenKey(ServiceState& state);
// Enciphers text in place into hexadecimal; false (text empty) over 100 bytes or without a key.
bool EncodeToken(const ServiceState& state, std::string& text);
// Refreshes localAddress from the SIP client and rebuilds accountToken.
void BuildAccountToken(ServiceState& state, const ServiceHost& host);

// The address the token names among the client's (ports cut off): the one the route toward the
// web server leaves from, when that is one of them and not loopback; else the first that is not
// loopback; loopback only when there is no other; "0.0.0.0" for none.
std::string ChooseLocalAddress(const std::vector<std::string>& addresses, const std::string& routeSource);
