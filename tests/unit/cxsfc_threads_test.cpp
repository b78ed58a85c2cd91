// libcxsfc called from many threads at once (the common layer serialises
// its own callers, but any process may load the library): every call
// answers as it would alone. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cxsfc_fixture_support.h"

namespace {

using namespace cxsfctest;

// Six threads each run forty rounds of open, query, refresh and close over one shared entry table,
// while a seventh keeps listing the adapters and loading the library that is already loaded.
// Failures go into one atomic counter instead of assertions inside the threads, and the main
// thread reads it only after joining them all. The library must be loaded before the first thread
// starts and is freed after the last one ends.
TEST(CxsfcThreads, EveryEntryFromManyThreads) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("changed"));
    ASSERT_EQ(e.LoadLibraryHandler(), HBA_STATUS_OK);
    std::atomic<int> wrong{0};
    auto check = [&wrong](bool ok) {
        if (!ok) ++wrong;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&e, &check] {
            for (int i = 0; i < 40; ++i) {
                const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
                check(h != 0);
                HBA_ADAPTERATTRIBUTES a;
                check(e.GetAdapterAttributesHandler(h, &a) == HBA_STATUS_OK && a.NumberOfPorts == 1);
                HBA_PORTATTRIBUTES p;
                check(e.GetAdapterPortAttributesHandler(h, 0, &p) == HBA_STATUS_OK && p.NumberofDiscoveredPorts == 1);
                HBA_PORTATTRIBUTES r;
                check(e.GetDiscoveredPortAttributesHandler(h, 0, 0, &r) == HBA_STATUS_OK);
                HBA_PORTATTRIBUTES w;
                check(e.GetPortAttributesByWWNHandler(h, r.PortWWN, &w) == HBA_STATUS_OK);
                HBA_FCPTARGETMAPPING m;
                // Offering room for zero entries turns the call into a question about size: it
                // must answer MORE_DATA and put 3 into NumberOfEntries.
                m.NumberOfEntries = 0;
                check(e.GetFcpTargetMappingHandler(h, &m) == HBA_STATUS_ERROR_MORE_DATA && m.NumberOfEntries == 3);
                unsigned char rsp[255];
                // An error is the expected answer here, the same one every round and in every
                // thread; the null sense buffer goes with a length of 0.
                check(e.ScsiInquiryHandler(h, r.PortWWN, 0, 0, 0, rsp, sizeof rsp, nullptr, 0) == HBA_STATUS_ERROR);
                e.RefreshInformationHandler(h);
                HBA_PORTSTATISTICS s;
                check(e.GetPortStatisticsHandler(h, 0, &s) == HBA_STATUS_OK);
                e.CloseAdapterHandler(h);
            }
        });
    threads.emplace_back([&e, &check] {
        for (int i = 0; i < 100; ++i) {
            check(e.GetNumberOfAdaptersHandler() == 2);
            char name[256];
            check(e.GetAdapterNameHandler(1, name) == HBA_STATUS_OK);
            check(e.LoadLibraryHandler() == HBA_STATUS_OK);
        }
    });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(e.FreeLibraryHandler(), HBA_STATUS_OK);
}

}  // namespace
