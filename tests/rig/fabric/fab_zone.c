/* Zone database: the wire layout of a zone set (name field, zone count, per
 * zone a name field, a member count and 12-byte members), its text form, and
 * zone membership. */
#define _POSIX_C_SOURCE 200809L
#include "fab_zone.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fab_wire.h"

#define MEMBER_BYTES 12
#define MIN_ZONE_BYTES 8 /* an empty name field and a zero member count */

/* A reader over received bytes. Once ok is 0 each later take fails too, so callers can read
   several fields and test afterwards. */
struct cursor {
	const uint8_t *p;
	size_t len, at;
	int ok;
};

static const uint8_t *take(struct cursor *c, size_t n)
{
	/* at never passes len, so the subtraction cannot wrap, whereas at + n could for a large n. */
	if (!c->ok || n > c->len - c->at) {
		c->ok = 0;
		return NULL;
	}
	const uint8_t *r = c->p + c->at;
	c->at += n;
	return r;
}

static uint32_t take32(struct cursor *c)
{
	const uint8_t *p = take(c, 4);
	return p ? fab_get32(p) : 0;
}

/* A name field: the length in byte 0 of a word, then the text padded to a
 * multiple of 4. A zero byte ends the text as a reader of the field sees it. */
static void take_name(struct cursor *c, char out[256])
{
	out[0] = 0;
	const uint8_t *w = take(c, 4);
	if (!w) return;
	size_t n = w[0];
	/* The outer % 4 makes a length that is already a multiple of 4 need no padding: 5 takes 8
	   bytes, 8 takes 8, 0 takes none. */
	const uint8_t *t = take(c, n + (4 - n % 4) % 4);
	if (!t) return;
	size_t k = strnlen((const char *)t, n);
	memcpy(out, t, k);
	out[k] = 0;
}

/* A count of entries that the rest of the bytes could hold at their smallest. */
static int count_fits(struct cursor *c, uint32_t count, size_t min_entry)
{
	/* Checked before the count sizes an allocation, so a few bytes cannot ask for a huge one.
	   Dividing avoids an overflowing product: with 100 bytes left and 12-byte members, at most 8
	   are accepted. */
	if (c->ok && count > (c->len - c->at) / min_entry) c->ok = 0;
	return c->ok;
}

/* Keeps only the identifier bytes that the member's type uses, so that the
 * database holds one form of each member. */
static void normalise(struct fab_member *m)
{
	/* A domain and port use bytes 0 to 2, an address bytes 1 to 3, and a WWN all eight. */
	switch (m->type) {
	case FAB_MEMBER_DOMAIN_PORT:
		memset(m->id + 3, 0, 5);
		break;
	case FAB_MEMBER_ADDRESS:
		m->id[0] = 0;
		memset(m->id + 4, 0, 4);
		break;
	default:
		break;
	}
}

/* Frees what the set owns but not the struct itself, and may be called again on the same set. The
   name is left as it was. */
void fab_zs_free(struct fab_zoneset *zs)
{
	if (!zs) return;
	for (size_t i = 0; i < zs->nzones; i++) free(zs->zones[i].members);
	free(zs->zones);
	zs->zones = NULL;
	zs->nzones = 0;
}

/* Returns 0 with a set the caller must free, or -1 with out zeroed. Bytes after the last zone are
   ignored. */
int fab_zs_decode(const uint8_t *p, size_t len, struct fab_zoneset *out)
{
	struct cursor c = {p, len, 0, 1};
	memset(out, 0, sizeof(*out));
	take_name(&c, out->name);
	uint32_t nz = take32(&c);
	if (!count_fits(&c, nz, MIN_ZONE_BYTES)) goto bad;
	/* Asking for at least one entry means a null result can only be a failed allocation, as calloc
	   may return null for zero entries. */
	out->zones = calloc(nz ? nz : 1, sizeof(struct fab_zone));
	if (!out->zones) goto bad;
	for (uint32_t z = 0; z < nz; z++) {
		struct fab_zone *zone = &out->zones[z];
		/* Counted before it is filled, so that the bad path also frees the members of a half-read
		   zone. Its pointer is still null from calloc if reading stops earlier. */
		out->nzones = z + 1;
		take_name(&c, zone->name);
		uint32_t nm = take32(&c);
		if (!count_fits(&c, nm, MEMBER_BYTES)) goto bad;
		zone->members = calloc(nm ? nm : 1, sizeof(struct fab_member));
		if (!zone->members) goto bad;
		for (uint32_t m = 0; m < nm; m++) {
			const uint8_t *e = take(&c, MEMBER_BYTES);
			if (!e) goto bad;
			/* Byte 0 is the type, bytes 1 to 3 are skipped, and the identifier is bytes 4 to 11. */
			zone->members[m].type = e[0];
			memcpy(zone->members[m].id, e + 4, 8);
			normalise(&zone->members[m]);
			zone->nmembers = m + 1;
		}
	}
	if (!c.ok) goto bad;
	return 0;
bad:
	fab_zs_free(out);
	memset(out, 0, sizeof(*out));
	return -1;
}

/* Returns the bytes written, or -1 if they exceed cap. The length has to fit one byte, so longer
   names are cut at 255. "abcde" takes 12 bytes: the length word, 5 letters and 3 zeros. */
long fab_name_field(uint8_t *out, size_t cap, const char *name)
{
	size_t n = strnlen(name, 255), size = 4 + n + (4 - n % 4) % 4;
	if (size > cap) return -1;
	memset(out, 0, size);
	out[0] = (uint8_t)n;
	memcpy(out + 4, name, n);
	return (long)size;
}

static void put_name(struct fab_out *w, const char *name)
{
	/* This writes straight into the free tail of the buffer, bypassing fab_out_room, so it has to
	   keep len and overflow up to date itself. */
	long n = w->overflow ? -1 : fab_name_field(w->p + w->len, w->cap - w->len, name);
	if (n < 0) w->overflow = 1;
	else w->len += (size_t)n;
}

/* The inverse of fab_zs_decode. Overflow sticks in w, so one test at the end covers every write;
   the break merely leaves the inner loop early. */
long fab_zs_encode(const struct fab_zoneset *zs, uint8_t *out, size_t cap)
{
	struct fab_out w = {out, cap, 0, 0};
	put_name(&w, zs->name);
	fab_out_put32(&w, (uint32_t)zs->nzones);
	for (size_t z = 0; z < zs->nzones; z++) {
		const struct fab_zone *zone = &zs->zones[z];
		put_name(&w, zone->name);
		fab_out_put32(&w, (uint32_t)zone->nmembers);
		for (size_t m = 0; m < zone->nmembers; m++) {
			uint8_t *e = fab_out_room(&w, MEMBER_BYTES);
			if (!e) break;
			e[0] = zone->members[m].type;
			memcpy(e + 4, zone->members[m].id, 8);
		}
	}
	return w.overflow ? -1 : (long)w.len;
}

/* Takes over the zones of zs and leaves it zeroed, so a later fab_zs_free of it frees nothing
   twice. Null switches zoning off. zs must not be the active set itself, which is freed first. */
void fab_zonedb_activate(struct fab_zonedb *db, struct fab_zoneset *zs)
{
	if (db->has_active) fab_zs_free(&db->active);
	memset(&db->active, 0, sizeof(db->active));
	db->has_active = zs != NULL;
	if (zs) {
		db->active = *zs;
		memset(zs, 0, sizeof(*zs));
	}
}

void fab_zonedb_free(struct fab_zonedb *db)
{
	fab_zonedb_activate(db, NULL);
	for (size_t i = 0; i < db->ndefined; i++) fab_zs_free(&db->defined[i]);
	free(db->defined);
	db->defined = NULL;
	db->ndefined = 0;
}

/* For address 0x010203 a domain and port member matches with domain 1 and port 2, whatever the low
   byte; an address member needs all 24 bits. Types not listed here are stored by the decoder but
   match no port. */
int fab_member_matches(const struct fab_member *m, const struct fab_port_id *port)
{
	switch (m->type) {
	case FAB_MEMBER_WWN: {
		/* The identifier is a world wide name; zoning by either the port's
		 * or its node's name is what administrators write. */
		uint64_t w = fab_get64(m->id);
		return w == port->wwpn || w == port->wwnn;
	}
	case FAB_MEMBER_DOMAIN_PORT:
		/* The switch port of an N_Port is the area byte of its address. */
		return m->id[0] == ((port->fcid >> 16) & 0xff) && fab_get16(m->id + 1) == ((port->fcid >> 8) & 0xff);
	case FAB_MEMBER_ADDRESS:
		return fab_get24(m->id + 1) == port->fcid;
	default:
		return 0;
	}
}

static int zone_holds(const struct fab_zone *z, const struct fab_port_id *port)
{
	for (size_t m = 0; m < z->nmembers; m++)
		if (fab_member_matches(&z->members[m], port)) return 1;
	return 0;
}

/* Both ports must be in the same zone; sharing only the zone set is not enough. With no active set
   everyone may talk, while an active set without zones lets nobody talk. */
int fab_zoned(const struct fab_zonedb *db, const struct fab_port_id *a, const struct fab_port_id *b)
{
	if (!db->has_active) return 1;
	for (size_t z = 0; z < db->active.nzones; z++)
		if (zone_holds(&db->active.zones[z], a) && zone_holds(&db->active.zones[z], b)) return 1;
	return 0;
}

void fab_zonedb_active_hex(const struct fab_zonedb *db, char *out, size_t cap)
{
	if (cap == 0) return;
	out[0] = 0;
	if (!db->has_active) {
		snprintf(out, cap, "none");
		return;
	}
	/* Static to keep 64 KiB off the stack, so calls must not run at the same time. A set too big
	   for it encodes as -1 and the text stays empty. */
	static uint8_t bytes[65536];
	long n = fab_zs_encode(&db->active, bytes, sizeof(bytes));
	size_t at = 0;
	/* Room for two digits and the terminator is needed each time, so a short buffer ends on a
	   whole byte: cap 6 holds two bytes. */
	for (long i = 0; i < n && at + 3 <= cap; i++, at += 2) snprintf(out + at, 3, "%02x", bytes[i]);
}

/* ---- text form ---- */

static int parse_member(const char *t, struct fab_member *m)
{
	char *end;
	memset(m, 0, sizeof(*m));
	size_t n = strlen(t);
	const char *tilde = strchr(t, '~');
	if (tilde) { /* domain~port, decimal */
		unsigned long d = strtoul(t, &end, 10);
		if (end != tilde || d > 255) return -1;
		unsigned long p = strtoul(tilde + 1, &end, 10);
		if (end == tilde + 1 || *end || p > 65535) return -1;
		m->type = FAB_MEMBER_DOMAIN_PORT;
		m->id[0] = (uint8_t)d;
		fab_put16(m->id + 1, (uint32_t)p);
		return 0;
	}
	if (t[0] == '^') { /* fabric address, hex */
		unsigned long a = strtoul(t + 1, &end, 16);
		if (end == t + 1 || *end || a > 0xffffff) return -1;
		m->type = FAB_MEMBER_ADDRESS;
		fab_put24(m->id + 1, (uint32_t)a);
		return 0;
	}
	if (n != 16) return -1; /* a WWN: exactly 16 hex digits */
	for (size_t i = 0; i < 16; i++)
		if (!isxdigit((unsigned char)t[i])) return -1;
	for (int i = 0; i < 8; i++) {
		char b[3] = {t[2 * i], t[2 * i + 1], 0};
		m->id[i] = (uint8_t)strtoul(b, NULL, 16);
	}
	m->type = FAB_MEMBER_WWN;
	return 0;
}

/* Makes room for one more entry, whose bytes are not initialised. On failure the old block stays
   valid and owned by the caller. */
static void *grow(void *p, size_t n, size_t size)
{
	return realloc(p, (n + 1) * size);
}

/* Ends the zone set being read: the active one, or one more of those the
 * fabric lists by name. */
static int finish_set(struct fab_zonedb *db, struct fab_zoneset *cur, int active, int line, char *err,
		      size_t errlen)
{
	if (active) {
		if (db->has_active) {
			snprintf(err, errlen, "line %d: a second active zone set", line);
			return -1;
		}
		fab_zonedb_activate(db, cur);
		return 0;
	}
	struct fab_zoneset *d = grow(db->defined, db->ndefined, sizeof(*d));
	if (!d) {
		snprintf(err, errlen, "out of memory");
		return -1;
	}
	db->defined = d;
	d[db->ndefined++] = *cur;
	memset(cur, 0, sizeof(*cur));
	return 0;
}

/* A set is gathered in cur and handed to db only when the next "zoneset" line or the end of the
   text shows that it is complete. On failure db is left empty. */
int fab_zonedb_parse(const char *text, struct fab_zonedb *db, char *err, size_t errlen)
{
	struct fab_zoneset cur;
	int have = 0, cur_active = 0, line = 0, cur_line = 0;
	memset(&cur, 0, sizeof(cur));
	memset(db, 0, sizeof(*db));
	const char *p = text;
	char buf[1024];
	while (*p) {
		const char *nl = strchr(p, '\n');
		size_t n = nl ? (size_t)(nl - p) : strlen(p);
		line++;
		p += n + (nl ? 1 : 0);
		if (n >= sizeof(buf)) {
			snprintf(err, errlen, "line %d: too long", line);
			goto bad;
		}
		/* p has already moved to the next line, so the start of this one is found by stepping
		   back. */
		memcpy(buf, p - n - (nl ? 1 : 0), n);
		buf[n] = 0;
		char *hash = strchr(buf, '#');
		if (hash) *hash = 0;
		char kw[32] = "", arg[512] = "", flag[32] = "", extra[8] = "";
		/* The fourth field exists only to detect surplus words: k 4 is refused, k 3 is accepted
		   only for "zoneset NAME active". A blank or comment-only line gives k <= 0. */
		int k = sscanf(buf, "%31s %511s %31s %7s", kw, arg, flag, extra);
		if (k <= 0) continue;
		if (k < 2 || k == 4 || strlen(arg) > 255) {
			snprintf(err, errlen, "line %d: want KEYWORD NAME", line);
			goto bad;
		}
		if (!strcmp(kw, "zoneset")) {
			if (k == 3 && strcmp(flag, "active")) {
				snprintf(err, errlen, "line %d: only 'active' may follow a zone set name", line);
				goto bad;
			}
			if (have && finish_set(db, &cur, cur_active, cur_line, err, errlen)) goto bad;
			memset(&cur, 0, sizeof(cur));
			cur_line = line;
			snprintf(cur.name, sizeof(cur.name), "%.255s", arg);
			have = 1;
			cur_active = k == 3;
		} else if (!strcmp(kw, "zone") && k == 2) {
			if (!have) {
				snprintf(err, errlen, "line %d: zone outside a zone set", line);
				goto bad;
			}
			struct fab_zone *z = grow(cur.zones, cur.nzones, sizeof(*z));
			if (!z) goto oom;
			cur.zones = z;
			/* The new entry must be zeroed before use, because later member lines grow its members
			   pointer from null. */
			memset(&z[cur.nzones], 0, sizeof(*z));
			snprintf(z[cur.nzones].name, sizeof(z->name), "%.255s", arg);
			cur.nzones++;
		} else if (!strcmp(kw, "member") && k == 2) {
			if (!have || !cur.nzones) {
				snprintf(err, errlen, "line %d: member outside a zone", line);
				goto bad;
			}
			struct fab_zone *z = &cur.zones[cur.nzones - 1];
			struct fab_member *m = grow(z->members, z->nmembers, sizeof(*m));
			if (!m) goto oom;
			z->members = m;
			/* The count rises only after the member parses, so a refused one is never part of the
			   zone. */
			if (parse_member(arg, &m[z->nmembers])) {
				snprintf(err, errlen, "line %d: member '%s' is no WWN, D~P or ^ADDRESS", line, arg);
				goto bad;
			}
			z->nmembers++;
		} else {
			snprintf(err, errlen, "line %d: unknown line '%s'", line, kw);
			goto bad;
		}
	}
	if (have && finish_set(db, &cur, cur_active, cur_line, err, errlen)) goto bad;
	return 0;
oom:
	snprintf(err, errlen, "out of memory");
bad:
	/* Sets already handed over were zeroed in cur, so these two calls never free the same zones. */
	fab_zs_free(&cur);
	fab_zonedb_free(db);
	return -1;
}
