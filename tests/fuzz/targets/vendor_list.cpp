// The vendor library list and load/free cycles: the input is the list
// file. Its lines may name the fixture libraries of fuzz_loader.h (one
// that works, a second one, and one each that refuses registration,
// reports version 0 or 2, fails its load entry, lacks an entry point,
// reports a huge adapter count, fills the name buffer, opens with handle
// 0, lacks HBA_RegisterLibrary, or is no library at all) or anything else.
// Each input is loaded, its adapters named, opened and closed, loaded a
// second time without a free (a host that skipped one), and freed.
// Besides the sanitizers: after each load every usable slot holds exactly
// one loader handle and every other slot none; after the free no loader
// handle is left open and no fixture copy stays mapped; adapter rows stay
// within the table and their names within their field.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cxsniahba_reset.h"
#include "fuzz_loader.h"
#include "fuzz_support.h"
#include "snia/hbaapi.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

using namespace cxsfuzz;

namespace {

std::string g_list;

void checkSlotsAfterLoad() {
    int usable = 0;
    for (const LibrarySlot &slot : process.librarytable) {
        if (slot.status == 1) {
            ++usable;
            FUZZ_CHECK(slot.handle != nullptr, "a usable slot has no loader handle");
        } else {
            FUZZ_CHECK(slot.handle == nullptr, "a slot that is not usable keeps its library open");
        }
    }
    FUZZ_CHECK(openLoaderHandles() == usable, "loader handles open differ from the usable slots");
}

void enumerate() {
    const HBA_UINT32 count = HBA_GetNumberOfAdapters();
    FUZZ_CHECK(count <= ADAPTER_ROWS, "more adapters listed than the table has rows");
    for (HBA_UINT32 i = 0; i < count; ++i) {
        char name[VENDOR_NAME_BUFFER];
        memset(name, 0x5A, sizeof name);
        if (HBA_GetAdapterName(i, name) != HBA_STATUS_OK) continue;
        FUZZ_CHECK(strnlen(name, ADAPTER_NAME_SIZE) < ADAPTER_NAME_SIZE, "an adapter name runs past its row");
        const HBA_HANDLE handle = HBA_OpenAdapter(name);
        if (handle != 0) HBA_CloseAdapter(handle);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quietTrace();
    g_list = fixtureFolder() + "/hba.conf";
    useVendorList(g_list);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fopen(g_list.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write the vendor list");
    FUZZ_CHECK(fwrite(data, 1, size, f) == size && fclose(f) == 0, "cannot write the vendor list");
    process.dflag = 3;

    HBA_LoadLibrary();
    checkSlotsAfterLoad();
    enumerate();
    HBA_LoadLibrary();
    checkSlotsAfterLoad();
    enumerate();
    HBA_FreeLibrary();

    for (const LibrarySlot &slot : process.librarytable)
        FUZZ_CHECK(slot.status != 1 && slot.handle == nullptr, "a slot is still loaded after the free");
    FUZZ_CHECK(openLoaderHandles() == 0, "a vendor library was left open after the free");
    FUZZ_CHECK(mappedFixtureCopies() == 0, "a vendor library copy stays mapped after the free");
    // The next input starts from a list that never loaded anything.
    cxsniahbaResetForTest();
    return 0;
}
