// The wire layout of a zone set and the limits of an activation, each rule
// in one place: the library's CT code, the simulated vendor library and the
// tests take them from here, and the console's ZoneSetLayout.java is
// generated from this file when the build is configured (tools/console/CMakeLists.txt
// reads every "constexpr int NAME = value;" line). Plain constants, no JNI.
#ifndef CXSNIAHBA_ZONESET_LAYOUT_H
#define CXSNIAHBA_ZONESET_LAYOUT_H

// A CT information unit: the preamble, then the payload that holds a
// request or an answer whole.
constexpr int CT_PREAMBLE_SIZE = 16;
constexpr int CT_PAYLOAD_SIZE = 4096;

// A name field: a length word whose first byte holds the length, then the
// characters padded with zero bytes to a multiple of NAME_ALIGNMENT.
constexpr int NAME_LENGTH_WORD_SIZE = 4;
constexpr int NAME_ALIGNMENT = 4;
// The longest name the length byte can announce.
constexpr int MAX_WIRE_NAME = 255;

// One zone member: a type word, then an 8-byte identifier.
constexpr int CT_ZONE_MEMBER_SIZE = 12;
constexpr int CT_ZONE_MEMBER_ID_SIZE = 8;
constexpr int CT_WWN_SIZE = 8;
// A count word before the zones of a zone set and the members of a zone.
constexpr int CT_COUNT_WORD_SIZE = 4;
// The smallest a zone takes: an empty name field and a member count.
constexpr int MIN_ZONE_SIZE = 8;

// Zones an activation request may hold; a larger zone set is not sent.
constexpr int MAX_ACTIVATION_ZONES = 20;

// Bytes of the name field holding nameLength characters.
constexpr int ctNameFieldSize(int nameLength) {
    return NAME_LENGTH_WORD_SIZE + (nameLength + NAME_ALIGNMENT - 1) / NAME_ALIGNMENT * NAME_ALIGNMENT;
}

static_assert(ctNameFieldSize(0) == 4 && ctNameFieldSize(1) == 8 && ctNameFieldSize(4) == 8 &&
                  ctNameFieldSize(MAX_WIRE_NAME) == 260,
              "name fields are a length word and whole words of characters");
static_assert(MIN_ZONE_SIZE == ctNameFieldSize(0) + CT_COUNT_WORD_SIZE, "an empty zone: an empty name field and a member count");
static_assert(CT_ZONE_MEMBER_SIZE == 4 + CT_ZONE_MEMBER_ID_SIZE, "a member: a type word and its identifier");

#endif
