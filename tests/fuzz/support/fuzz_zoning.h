// What the zoning targets share: checks of texts and zone sets the fabric
// client hands back, the wire size of a zone set, and a simulated Zone
// Server that keeps one activated zone set and answers reads of the active
// zone set with exactly what it was sent.
#ifndef CXS_FUZZ_ZONING_H
#define CXS_FUZZ_ZONING_H

#include <cstdint>

#include "snia/hbaapi.h"

class ZoneManager;
class ZoneSet;

namespace cxsfuzz {

// A 16-digit upper-case WWN text (null passes).
void checkWwnText(const char *text);
// A WWN list: 17-byte entries (16 digits and a zero byte), then a zero byte.
void checkWwnList(const char *list);
// A decoded zone set keeps names a length byte can announce and only member
// types 1 to 3, WWN members as WWN texts (null passes).
void checkDecodedZoneSet(const ZoneSet *set);
// The zone set read back is the one sent: names, zones, members (WWN
// members whose text is 16 hex digits, in upper case).
void checkSameZoneSet(const ZoneSet &sent, const ZoneSet &back);

// The zone set's size on the wire (names padded, zone and member counts,
// 12 bytes a member), and whether every name fits its length byte.
long long encodedZoneSetSize(const ZoneSet &set);
bool zoneSetNamesFit(const ZoneSet &set);

// Opens the in-process adapter (fuzz_vendor.h) and makes the simulated Zone
// Server the answer to its CT requests, for the life of the process.
void useZoneServer();

// Activates the zone set through setActiveZoneSet on the in-process
// adapter and checks: sent only when its names fit and its encoding fits
// the 4096-byte payload, then as one request of exactly the encoded size,
// and read back through getActiveZoneSet equal to what was sent. The zone
// server must be the CT responder.
void checkActivationRoundTrip(ZoneManager *sent);

}  // namespace cxsfuzz

#endif
