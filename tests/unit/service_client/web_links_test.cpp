// The addresses of the service's pages: scheme from the server's secure flag, the token only on
// the account and customer-service pages.
#include <gtest/gtest.h>

#include "service/web_links.h"

// Compares complete address strings, so a changed parameter name or order fails as well as a wrong
// host. The Phone.asp pages differ by their task value, while the web server address is just
// scheme and host.
TEST(WebLinks, AddressesOfTheServicePages)
{
    const CurrentServer plain{"www.pelmora.example", false, 0};
    // https follows from the flag, and the port written in the address has to reach the link
    // unchanged.
    const CurrentServer secure{"127.0.0.1:8443", true, 1};
    const struct {
        const char* what;
        std::string address;
        const char* expected;
    } cases[] = {
        {"account", AccountPageAddress(plain, "0A1B", "4.60.EN.000.500.004"),
         "http://www.pelmora.example/Phone.asp?task=UA&key=0A1B&ver=4.60.EN.000.500.004"},
        {"account secure", AccountPageAddress(secure, "0A1B", "4.60"),
         "https://127.0.0.1:8443/Phone.asp?task=UA&key=0A1B&ver=4.60"},
        {"help", HelpPageAddress(plain, "4.60"), "http://www.pelmora.example/Phone.asp?task=OH&ver=4.60"},
        {"help secure", HelpPageAddress(secure, "4.60"), "https://127.0.0.1:8443/Phone.asp?task=OH&ver=4.60"},
        {"customer service", CustomerServicePageAddress(secure, "FF", "4.60"),
         "https://127.0.0.1:8443/Phone.asp?task=CS&key=FF&ver=4.60"},
        {"web server", WebServerAddress(plain), "http://www.pelmora.example"},
        {"web server secure", WebServerAddress(secure), "https://127.0.0.1:8443"},
        {"home page", HomePageAddress("home.pelmora.example"), "http://home.pelmora.example"},
    };
    // The addresses were already built while the table was initialised; this loop only compares
    // them, and what names the failing row.
    for (const auto& c : cases) EXPECT_EQ(c.address, c.expected) << c.what;
}
