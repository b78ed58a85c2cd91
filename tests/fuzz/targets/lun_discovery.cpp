// LUN discovery behind one discovered port, with every reply from the
// input: the LUN 0 INQUIRY, REPORT LUNS (both the first reply and the
// larger second one), the standard INQUIRY, both serial number pages and
// READ CAPACITY of each listed LUN, and optionally the adapter's FCP target
// mappings (the two-call sizing protocol) that route the LUNs. Input: trace
// level byte, flags byte (bit 0: fetch FCP mappings first; bit 1: publish
// to the host stand-in of fuzz_host.h instead of the self-test mode), then
// the scripted replies of fuzz_vendor.h in call order.
// Besides the sanitizers: the vendor's checks (handle, buffers present),
// the host stand-in's (device texts reach it as modified UTF-8, every
// string deleted), and the mapping table's usable entries within its block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "JavaObjectHelper.h"
#include "cxsniahba_luns.h"
#include "fuzz_host.h"
#include "fuzz_support.h"
#include "fuzz_vendor.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quietTrace();
    openInProcessAdapter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    process.dflag = in.byte() % 9;
    const unsigned flags = in.byte();
    scriptReplies(&in);
    const HBA_HANDLE handle = openInProcessAdapter();

    hba_AdapterAttributes adapter;
    memset(&adapter, 0, sizeof adapter);
    HBA_PORTATTRIBUTES port, target;
    memset(&port, 0, sizeof port);
    memset(&target, 0, sizeof target);
    port.PortWWN = inProcessPortWwn();
    target.PortWWN = HBA_WWN{{0x50, 0x06, 0x04, 0x84, 0x3E, 0x4F, 0x1A, 0x2B}};

    WalkContext walk{};
    walk.label = "updateNative()";
    const bool publish = flags & 2;
    hostReset();
    JavaObjectHelper helper(hostEnv());
    const HostTarget host{&helper, publish ? hostPropertyCollection() : nullptr};
    Publisher out = publish ? Publisher(&host) : Publisher();
    walk.portOut = walk.unitOut = &out;
    walk.handle = handle;
    walk.adapter = &adapter;
    walk.port = &port;
    walk.mappings = FcpMappings{nullptr, 0};
    if (flags & 1) {
        walk.mappings = GetFcpMappings(handle, out);
        if (walk.mappings.table)
            FUZZ_CHECK(walk.mappings.usable() <= walk.mappings.room, "mapping entries used beyond the block");
    }
    discoverLuns(walk, 0, target);
    free(walk.mappings.table);
    hostCheckBalanced();
    scriptReplies(nullptr);
    process.dflag = 0;
    return 0;
}
