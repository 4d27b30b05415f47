// A proxy discovery answer (PXY, HOSTS, WEB) as the phone takes it in: the proxies parsed, the
// host entries written into a hosts file, the alternative web servers into the settings.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_home.h"
#include "service/discovery_answer.h"
#include "service/service_request.h"

namespace {

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path hosts = FuzzHome() / "hosts";
    ServiceRequest answer;
    answer.body.assign(reinterpret_cast<const char*>(data), size);
    answer.succeeded = true;
    const DiscoveryAnswer result = ReadDiscoveryAnswer(answer);
    if (result.proxies && result.proxies->size() > static_cast<size_t>(kMaxListEntries)) abort();
    if (result.proxies)
        for (const SipProxy& proxy : *result.proxies)
            if (proxy.address.find(']') != std::string::npos || proxy.host.size() > proxy.address.size()) abort();
    if (!result.hosts.empty()) {
        std::ofstream(hosts, std::ios::trunc) << "127.0.0.1\tlocalhost\n";
        UpdateHostsFile(result.hosts, hosts.string());
        // Whatever the answer held, the file gains only whole lines of printable text.
        const std::string written = ReadAll(hosts);
        if (!written.starts_with("127.0.0.1\tlocalhost\n") || (!written.empty() && written.back() != '\n')) abort();
        for (unsigned char c : written)
            if (c < 0x20 && c != '\t' && c != '\n') abort();
    }
    if (result.webServers) WriteAlternativeWebServers(*result.webServers);
    return 0;
}
