/* The zone database of the rig's fabric: zone sets in the Zone Server's wire
 * layout, the active one, and the test of whether two ports share a zone. */
#ifndef FAB_ZONE_H
#define FAB_ZONE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zone member identifier types the fabric enforces. */
enum { FAB_MEMBER_WWN = 1, FAB_MEMBER_DOMAIN_PORT = 2, FAB_MEMBER_ADDRESS = 3 };

struct fab_member {
	uint8_t type;
	uint8_t id[8]; /* as on the wire, only the bytes the type uses kept */
};

struct fab_zone {
	char name[256];
	size_t nmembers;
	struct fab_member *members; /* owned */
};

struct fab_zoneset {
	char name[256];
	size_t nzones;
	struct fab_zone *zones; /* owned */
};

struct fab_zonedb {
	int has_active;
	struct fab_zoneset active;
	size_t ndefined;
	struct fab_zoneset *defined; /* owned: the zone sets the fabric lists by name */
};

/* What a port is, for zone membership. */
struct fab_port_id {
	uint32_t fcid;
	uint64_t wwpn, wwnn;
};

/* Decodes a zone set definition of `len` bytes. 0 on success (out owns the
 * zones; free with fab_zs_free), -1 when a count or name runs past the bytes
 * (out left empty). Bytes after the last zone are not looked at. */
int fab_zs_decode(const uint8_t *p, size_t len, struct fab_zoneset *out);

/* Writes the zone set in the wire layout; the length, or -1 when it would not
 * fit `cap` bytes (nothing past cap is written). */
long fab_zs_encode(const struct fab_zoneset *zs, uint8_t *out, size_t cap);

/* A name field (the length in byte 0 of a word, then the text padded with
 * zeros to a multiple of 4; at most 255 characters): its size, or -1 when it
 * would not fit cap bytes. */
long fab_name_field(uint8_t *out, size_t cap, const char *name);

void fab_zs_free(struct fab_zoneset *zs);
void fab_zonedb_free(struct fab_zonedb *db);

/* Makes `zs` (owned from now on) the active zone set, or none when zs is
 * null; the previous one is freed. */
void fab_zonedb_activate(struct fab_zonedb *db, struct fab_zoneset *zs);

/* Reads the zone database's text form (see README.md); 0 on success, -1 with
 * a message naming the line in err. */
int fab_zonedb_parse(const char *text, struct fab_zonedb *db, char *err, size_t errlen);

/* 1 when the member names the port. */
int fab_member_matches(const struct fab_member *m, const struct fab_port_id *port);

/* 1 when the two ports may see each other: no zone set is active, or a zone
 * of the active one holds both. */
int fab_zoned(const struct fab_zonedb *db, const struct fab_port_id *a, const struct fab_port_id *b);

/* The active zone set as lower-case hex of its wire layout into out (always
 * terminated); "none" when none is active. */
void fab_zonedb_active_hex(const struct fab_zonedb *db, char *out, size_t cap);

#ifdef __cplusplus
}
#endif
#endif
