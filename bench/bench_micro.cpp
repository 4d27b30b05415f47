// Micro-benchmarks (Google Benchmark) of the pieces on the paths the user waits for: building the
// window region from the body image, enciphering the account token, reading the service's
// answers (tag lookups, proxy discovery, pop-ups), reading 1,000 and 10,000 contacts, and the
// settings store's reads and writes. Run with --benchmark_filter=... to pick some.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "contacts/contact_store.h"
#include "core/settings_store.h"
#include "service/discovery_answer.h"
#include "service/popup_store.h"
#include "service/popups_session.h"
#include "service/service_request.h"
#include "support/private_home.h"
#include "token/token_key.h"
#include "unit/phonebook/contact_files.h"
#include "window/dib.h"

namespace {

// The image is loaded once, outside the timed loop, so only CreateRegion is measured. A failed
// load is reported as an error of this benchmark alone, and the others still run.
void RegionBuilder(benchmark::State& state)
{
    CDib body;
    if (!body.Load(QStringLiteral("Phone"))) {
        state.SkipWithError("the body image did not load");
        return;
    }
    int width = 0, height = 0;
    // DoNotOptimize makes the compiler treat the result as used; without it the call could be
    // dropped and the loop would time nothing.
    for (auto _ : state) benchmark::DoNotOptimize(body.CreateRegion(&width, &height));
}
BENCHMARK(RegionBuilder)->Unit(benchmark::kMicrosecond);

void TokenEncoder(benchmark::State& state)
{
    TokenKey key;
    key.Init("zeph4601");
    for (auto _ : state) {
        // The plain token is built anew in each pass, so no pass starts from what Encode left in
        // the string. The cost of building it is therefore part of the figure.
        std::string token = "123456789012,4321,4.60.EN.000.500.004,192.168.1.20,EN";
        key.Encode(token);
        benchmark::DoNotOptimize(token);
    }
}
BENCHMARK(TokenEncoder);

// Wraps a text as a request that has already succeeded, so the readers below can be timed without
// a network.
ServiceRequest Answer(std::string body)
{
    ServiceRequest answer;
    answer.body = std::move(body);
    answer.succeeded = true;
    return answer;
}

void BalanceTags(benchmark::State& state)
{
    const ServiceRequest answer = Answer(
        "<html><body>BALANCE=[ 4.98 USD]AMOUNT=[4.98]TRIGGER=[1.00]REF=[1001]DATE=[24/12/2026 12:00]DUR=[62]"
        "CUR=[USD]RATE=[0.02]COST=[0.02]LCUR=[EUR]LRATE=[0.019]LCOST=[0.019]</body></html>");
    for (auto _ : state) {
        std::string value;
        // One pass makes nine lookups, so the printed time is for all nine. LCUR=, LRATE= and
        // LCOST= contain three of the tags asked for, but stand after the plain ones in the body.
        for (const char* tag : {"BALANCE=", "AMOUNT=", "TRIGGER=", "REF=", "DATE=", "DUR=", "CUR=", "RATE=", "COST="})
            benchmark::DoNotOptimize(answer.FindBracketed(tag, 0, value));
    }
}
BENCHMARK(BalanceTags);

void DiscoveryAnswer(benchmark::State& state)
{
    std::string proxies = "PXY[8";
    // The 8 written into the text has to match this loop's bound. The list runs from
    // ;sip0.pelmora.example:5061:TLS to ;sip7.pelmora.example:5061:TLS, and the bracket is closed
    // where the answer is put together.
    for (int i = 0; i < 8; ++i) proxies += ";sip" + std::to_string(i) + ".pelmora.example:5061:TLS";
    const ServiceRequest answer =
        Answer(proxies + "]HOSTS[2;sip.pelmora.example:127.0.0.2;sip2.pelmora.example:127.0.0.3]"
                         "WEB[2;www1.pelmora.example;www2.pelmora.example]RETRIES[3]");
    for (auto _ : state) benchmark::DoNotOptimize(ReadDiscoveryAnswer(answer));
}
BENCHMARK(DiscoveryAnswer);

void PopupAnswer(benchmark::State& state)
{
    std::string body = "POPUPCONTROL[24/12/2026,12:00:00,10]";
    for (int i = 0; i < 10; ++i) body += "POPUP=[offer" + std::to_string(i) + ".htm,31/12/2026,1,60,-1,300,200]";
    const ServiceRequest answer = Answer(body);
    for (auto _ : state) {
        // A new store for each pass keeps the pop-ups of one pass from being there already in the
        // next; making and destroying it is timed too.
        PopupStore store;
        benchmark::DoNotOptimize(ReadPopupAnswer(answer, store, 1767225600));
    }
}
BENCHMARK(PopupAnswer);

void ReadContacts(benchmark::State& state)
{
    PrivateHome home;
    const std::filesystem::path folder = home.root() / "Contacts";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < state.range(0); ++i)
        WriteText(folder / (std::to_string(i) + ".contact"),
                  ContactXml({"Given" + std::to_string(i), "Family" + std::to_string(i % 97), "", i % 3 ? "" : "Acme",
                              {{{"Cellular"}, "+44 7700 9" + std::to_string(10000 + i), ""}}},
                             "guid-" + std::to_string(i)));
    // One pass reads the whole folder, so the time is per 1,000 or 10,000 files, not per contact.
    for (auto _ : state) benchmark::DoNotOptimize(ContactStore::ReadEntries(ContactFolder(folder), true));
}
BENCHMARK(ReadContacts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void SettingsRead(benchmark::State& state)
{
    PrivateHome home;
    SettingsStore::WriteString("Network", "Web Server", "www.pelmora.example");
    for (auto _ : state) benchmark::DoNotOptimize(SettingsStore::GetString("Network", "Web Server", ""));
}
BENCHMARK(SettingsRead);

void SettingsWrite(benchmark::State& state)
{
    PrivateHome home;
    int32_t n = 0;
    // Counting up makes each write store a value different from the last one.
    for (auto _ : state) SettingsStore::WriteInt("Call List", "Counter", ++n);
}
BENCHMARK(SettingsWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, because Qt picks its platform plugin there. A platform
    // chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the region builder's images need one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
