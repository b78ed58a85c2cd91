// The host's zone set list through the plain tree it is read into: the
// input builds the tree (a name or none, zones with names and member texts
// of any bytes, as host strings hold them: no zero byte), ZoneManager
// builds the zone set from it, and the zone set is activated on the
// in-process adapter and read back from the simulated Zone Server. Input:
// trace level byte, flags byte (bit 0: the name is a string), the name, a
// zone count byte, then per zone its name and a member count byte, then per
// member its text; each text a 16-bit length and its bytes.
// Besides the sanitizers (exact-size texts): no zone set without a name;
// with one, the zone set has the tree's name and every zone in order, each
// with the members of the texts the member grammar takes (type 1 keeping
// the text, 2 for "~", 3 for "^", none for a text with both); then the
// activation checks of fuzz_zoning.h (sent only when it can be encoded
// whole, as one request of exactly its size, read back the same).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "fuzz_support.h"
#include "fuzz_vendor.h"
#include "fuzz_zoning.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

namespace {

// A host string: its characters up to the first zero byte.
std::string text(Input &in, unsigned limit) {
    size_t got;
    const uint8_t *bytes = in.take(in.u16() % limit, &got);
    return std::string(exactText(bytes, got).get());
}

int memberType(const std::string &t) {
    const bool tilde = t.find('~') != std::string::npos, caret = t.find('^') != std::string::npos;
    if (tilde && caret) return 0;
    return tilde ? 2 : caret ? 3 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quietTrace();
    useZoneServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    process.dflag = in.byte() % 9;
    HostZoneSet tree;
    tree.hasName = in.byte() & 1;
    tree.name = text(in, 300);
    for (int zones = in.byte() % 24; zones > 0 && in.left() > 0; --zones) {
        tree.zones.emplace_back(text(in, 300), std::vector<std::string>());
        for (int members = in.byte() % 48; members > 0 && in.left() > 0; --members)
            tree.zones.back().second.push_back(text(in, 40));
    }

    ZoneManager manager(tree);
    const ZoneSet *set = manager.getZoneSetActive();
    if (!tree.hasName) {
        FUZZ_CHECK(set == nullptr, "a zone set was built from a list without a name");
        return 0;
    }
    FUZZ_CHECK(set != nullptr && tree.name == set->getName(), "the zone set does not have the list's name");
    FUZZ_CHECK(set->getZoneArraySize() == static_cast<int>(tree.zones.size()), "zones were lost or added");
    for (size_t z = 0; z < tree.zones.size(); ++z) {
        const Zone &zone = *set->getZoneArray()[z];
        FUZZ_CHECK(tree.zones[z].first == zone.getName(), "a zone does not have its list name");
        int m = 0;
        for (const std::string &t : tree.zones[z].second) {
            const int type = memberType(t);
            if (type == 0) continue;
            FUZZ_CHECK(m < zone.getZoneMemberArraySize(), "a member the grammar takes was left out");
            const ZoneMember &member = *zone.getZoneMemberArray()[m++];
            FUZZ_CHECK(member.gettype() == type, "a member does not have the type its text says");
            if (type == 1) FUZZ_CHECK(t == member.getName(), "a WWN member does not keep its text");
        }
        FUZZ_CHECK(m == zone.getZoneMemberArraySize(), "a member was added that no text gave");
    }
    checkActivationRoundTrip(&manager);
    process.dflag = 0;
    return 0;
}
