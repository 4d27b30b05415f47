#include "service/account_token.h"

#include "core/service_settings.h"
#include "service/service_host.h"
#include "service/service_state.h"

int InitTokenKey(ServiceState& state)
{
    return state.tokenKey.Init(ServiceSettings::TokenPassphrase());
}

bool EncodeToken(const ServiceState& state, std::string& text)
{
    return state.tokenKey.Encode(text);
}

void BuildAccountToken(ServiceState& state, const ServiceHost& host)
{
    std::string address;
    if (host.networkAddress) {
        if (std::optional<std::string> first = host.networkAddress()) {
            address = first->empty() ? "0.0.0.0:0000" : *first;
            address = address.substr(0, address.find(':'));
        }
    }
    state.localAddress.Set(address);
    std::string token = state.accountNumber.Get() + "," + state.pin.Get() + "," + state.versionString + "," +
                        address + "," + state.languageCode;
    EncodeToken(state, token);
    state.accountToken.Set(token);
}
