/* Generic services of the rig's fabric. Requests are read only within their
 * length; answers are never cut: one that would not fit a frame becomes a
 * reject (unable to perform, no explanation). */
#define _POSIX_C_SOURCE 200809L
#include "fab_ct.h"

#include <string.h>

#include "fab_wire.h"

/* Answers the generic service requests sent to the simulated fabric. fab_ct_serve reads the
   service type, subtype and command from the request preamble and hands the payload to one of four
   servers. That server writes its answer straight into the caller's response buffer, behind the
   space kept for the preamble, or records a refusal. The preamble is written last, once it is
   known whether the answer is an accept or a reject. Port registrations and zone changes are
   stored in the shared fab_state only when apply is set; the checks and the answer are the same
   without it. */
enum { GS_MGMT = 0xfa, GS_DIRECTORY = 0xfc, SUB_FCS = 0x01, SUB_NS = 0x02, SUB_ZS = 0x03 };

/* The payload of an answer, written sequentially. */
struct answer {
	struct fab_out out; /* the payload, after the preamble */
	/* Once set, fab_ct_serve drops the payload and sends reason and expl instead. */
	int rjt;
	unsigned reason, expl;
};

struct request {
	/* Points into the caller's request and is not copied. len counts the bytes after the preamble,
	   so a server calls has() before it reads a field. */
	const uint8_t *p; /* payload */
	size_t len;
	uint16_t command;
};

/* Gives null when n bytes do not fit, so callers test the result. They fill in only the bytes that
   matter, or OR bits in, and so rely on the room arriving zeroed. */
static uint8_t *put(struct answer *a, size_t n) { return fab_out_room(&a->out, n); }
static void put32a(struct answer *a, uint32_t v) { fab_out_put32(&a->out, v); }
static void put64a(struct answer *a, uint64_t v) { fab_out_put64(&a->out, v); }

/* Discards what was written so far but leaves out.overflow alone, so an answer that had already
   overflowed still ends as the general reject in fab_ct_serve. */
static void reject(struct answer *a, unsigned reason, unsigned expl)
{
	a->rjt = 1;
	a->reason = reason;
	a->expl = expl;
	a->out.len = 0;
}

static int has(const struct request *r, size_t n) { return r->len >= n; }

/* Clears the top four bits and the low byte of the switch name, then sets the top digit to 2.
   Switch 0x100000051E000000 gives link 0 the name 0x200000051E000001. The low byte holds the
   number for links 0 to 254 only. */
uint64_t fab_link_name(const struct fab_state *f, int link)
{
	/* switch ports are named after the switch, numbered from 1 */
	return (f->switch_name & ~0xf0000000000000ffULL) | 0x2000000000000000ULL | (uint64_t)(link + 1);
}

struct fab_nport *fab_nport_by_fcid(struct fab_state *f, uint32_t fcid)
{
	/* The used test comes first so that the address left in a free slot cannot match. */
	for (int i = 0; i < FAB_MAXN; i++)
		if (f->np[i].used && f->np[i].id.fcid == fcid) return &f->np[i];
	return NULL;
}

int fab_may_talk(const struct fab_state *f, const struct fab_nport *a, const struct fab_nport *b)
{
	return fab_zoned(&f->zones, &a->id, &b->id);
}

/* A port that `from` may see through the (zoned) name server. */
static struct fab_nport *visible(struct fab_state *f, const struct fab_nport *from, uint32_t fcid)
{
	/* An unknown port and one hidden by zoning both give NULL, so the requester cannot tell them
	   apart. */
	struct fab_nport *n = fab_nport_by_fcid(f, fcid);
	return n && fab_may_talk(f, from, n) ? n : NULL;
}

/* Type 0x08 is bit 8 of word 0, which is the lowest bit of byte 2; type 0x20 is bit 0 of word 1,
   the lowest bit of byte 7. */
static int fc4_has(const struct fab_nport *n, uint8_t type)
{
	/* FC-4 TYPEs bitmap: word type/32, bit type%32, words big-endian */
	return (fab_get32(n->fc4types + 4 * (type / 32)) >> (type % 32)) & 1;
}

static void put_text_field(struct answer *a, const char *s)
{
	/* The cut at 255 keeps the length within its one byte. The field, length byte included, is
	   rounded up to whole words: 5 characters take 8 bytes, 3 take 4. */
	size_t n = strnlen(s, 255);
	uint8_t *p = put(a, (1 + n + 3) & ~(size_t)3);
	if (!p) return;
	p[0] = (uint8_t)n;
	memcpy(p + 1, s, n);
}

/* A symbolic name registration: a length byte then the text, within len. */
static void take_text(const uint8_t *p, size_t avail, char out[256])
{
	size_t n = 0;
	if (avail > 0) {
		n = p[0];
		/* The length byte is the sender's claim and is cut to what arrived: a claim of 9 with
		   avail 5 copies 4 bytes. As n is at most 255, the terminator always fits in out. */
		if (n > avail - 1) n = avail - 1;
		memcpy(out, p + 1, n);
	}
	out[n] = 0;
}

/* ---- name server (directory, zoned) ---- */

static void name_server(struct fab_state *f, struct fab_nport *from, const struct request *r, int apply,
			struct answer *a)
{
	const uint8_t *q = r->p;
	uint32_t id = has(r, 4) ? fab_get24(q + 1) : 0;
	/* Looked up with zoning for the queries below. The registrations use the unzoned lookup
	   instead, so a port can be registered whatever the active zones say. */
	struct fab_nport *t = visible(f, from, id);
	switch (r->command) {
	case 0x0212: /* RPN_ID */
	case 0x0213: /* RNN_ID */
		/* The name in the request is not stored: a known port is accepted and nothing changes. */
		if (!has(r, 4)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		if (!fab_nport_by_fcid(f, id)) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		return;
	case 0x0217: /* RFT_ID */
		/* The port address word plus the 32 bytes of the type bitmap. */
		if (!has(r, 36)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		if (!(t = fab_nport_by_fcid(f, id))) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		if (apply) memcpy(t->fc4types, q + 4, 32);
		return;
	case 0x021f: /* RFF_ID */
		if (!has(r, 8)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		if (!(t = fab_nport_by_fcid(f, id))) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		/* q[7] is the FC-4 type and indexes the table directly, so the table must cover 0 to 255. */
		if (apply) t->fc4feat[q[7]] = q[6];
		return;
	case 0x0218: /* RSPN_ID */
		if (!has(r, 5)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		if (!(t = fab_nport_by_fcid(f, id))) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		if (apply) take_text(q + 4, r->len - 4, t->spn);
		return;
	case 0x0239: /* RSNN_NN */
		if (!has(r, 9)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		/* Every port of the node gets the text. A node name that matches no port is still
		   accepted. */
		for (int i = 0; apply && i < FAB_MAXN; i++)
			if (f->np[i].used && f->np[i].id.wwnn == fab_get64(q)) take_text(q + 8, r->len - 8, f->np[i].snn);
		return;
	case 0x0171: /* GID_FT */
	case 0x0172: /* GPN_FT */
	case 0x0173: /* GNN_FT */
	case 0x01a1: /* GID_PT */ {
		uint8_t type = has(r, 4) ? q[3] : 0;
		/* The short entry is a control byte and a 24-bit address; the long one adds four unused
		   bytes and an 8-byte name. */
		size_t size = r->command == 0x0171 || r->command == 0x01a1 ? 4 : 16;
		uint8_t *last = NULL;
		for (int i = 0; i < FAB_MAXN; i++) {
			struct fab_nport *m = &f->np[i];
			if (!m->used || !fab_may_talk(f, from, m)) continue;
			/* GID_PT skips the type filter and lists every visible port, whatever port type was
			   asked for. */
			if (r->command != 0x01a1 && !fc4_has(m, type)) continue;
			uint8_t *e = put(a, size);
			if (!e) return;
			fab_put24(e + 1, m->id.fcid);
			if (size == 16) fab_put64(e + 8, r->command == 0x0173 ? m->id.wwnn : m->id.wwpn);
			last = e;
		}
		/* An empty list is answered with a reject, not with an accept that has no entries. */
		if (!last) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_FC4_NONE);
		/* The mark can only be set after the loop, when it is known which entry came last. */
		last[0] |= 0x80; /* last entry */
		return;
	}
	case 0x0112: /* GPN_ID */
	case 0x0113: /* GNN_ID */
	case 0x0117: /* GFT_ID */
	case 0x011f: /* GFF_ID */
	case 0x0118: /* GSPN_ID */
		if (!has(r, 4)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		if (!t) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		if (r->command == 0x0112) put64a(a, t->id.wwpn);
		else if (r->command == 0x0113) put64a(a, t->id.wwnn);
		else if (r->command == 0x0118) put_text_field(a, t->spn);
		else if (r->command == 0x0117) {
			uint8_t *p = put(a, 32);
			if (p) memcpy(p, t->fc4types, 32);
		} else {
			/* Four bits per type, the even type in the high half: feature 2 of type 8 makes p[4]
			   0x20, and of type 9 makes it 0x02. */
			uint8_t *p = put(a, 128);
			for (int ty = 0; p && ty < 256; ty++)
				if (t->fc4feat[ty]) p[ty / 2] |= (uint8_t)((t->fc4feat[ty] & 0xf) << ((ty & 1) ? 0 : 4));
		}
		return;
	case 0x0121: /* GID_PN */
		if (!has(r, 8)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		for (int i = 0; i < FAB_MAXN; i++)
			if (f->np[i].used && f->np[i].id.wwpn == fab_get64(q) && fab_may_talk(f, from, &f->np[i])) {
				put32a(a, f->np[i].id.fcid);
				return;
			}
		return reject(a, FAB_RJT_UNABLE, 0x02);
	default:
		return reject(a, FAB_RJT_NOT_SUPPORTED, FAB_EXPL_NONE);
	}
}

/* ---- unzoned name server (management service) ---- */

static void unzoned_name_server(struct fab_state *f, const struct request *r, struct answer *a)
{
	/* No requester is passed in, so ports are found here regardless of zoning. */
	if (r->command == 0x0121) { /* GID_PN */
		if (!has(r, 8)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		for (int i = 0; i < FAB_MAXN; i++)
			if (f->np[i].used && f->np[i].id.wwpn == fab_get64(r->p)) return put32a(a, f->np[i].id.fcid);
		return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
	}
	if (r->command == 0x0113) { /* GNN_ID */
		if (!has(r, 4)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		struct fab_nport *n = fab_nport_by_fcid(f, fab_get24(r->p + 1));
		if (!n) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		return put64a(a, n->id.wwnn);
	}
	reject(a, FAB_RJT_NOT_SUPPORTED, FAB_EXPL_NONE);
}

/* ---- fabric configuration server ---- */

enum { IE_TYPE_SWITCH = 0x01, PORT_TYPE_F = 0x81 };

static void configuration_server(struct fab_state *f, const struct request *r, struct answer *a)
{
	/* GIEL needs no payload, so it is answered before the length check that the other commands
	   share. */
	if (r->command == 0x0101) { /* GIEL: one switch */
		put32a(a, 1);
		put64a(a, f->switch_name);
		uint8_t *w = put(a, 4);
		if (w) w[3] = IE_TYPE_SWITCH;
		return;
	}
	if (r->command != 0x0112 && r->command != 0x0114 && r->command != 0x0118 && r->command != 0x0124)
		return reject(a, FAB_RJT_NOT_SUPPORTED, FAB_EXPL_NONE);
	if (!has(r, 8)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
	uint64_t name = fab_get64(r->p);
	if (r->command == 0x0124) { /* GAPNL: the N_Ports behind one switch port */
		/* Here the name is that of a switch port, as handed out by GPL, so this must come before
		   the comparison with the switch's own name. */
		int link = -1;
		for (int l = 0; l < f->nlinks; l++)
			if (fab_link_name(f, l) == name) link = l;
		if (link < 0) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
		/* The count precedes the names, so both loops must select the same ports. A link with
		   nothing attached gives an accepted count of 0. */
		uint32_t n = 0;
		for (int i = 0; i < FAB_MAXN; i++) n += f->np[i].used && f->np[i].link == link;
		put32a(a, n);
		for (int i = 0; i < FAB_MAXN; i++)
			if (f->np[i].used && f->np[i].link == link) put64a(a, f->np[i].id.wwpn);
		return;
	}
	if (name != f->switch_name) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NOT_REGISTERED);
	if (r->command == 0x0112) { /* GDID */
		uint8_t *w = put(a, 4);
		/* Byte 1 is the top byte of a 24-bit address held in a word: domain 5 reads as 0x00050000. */
		if (w) w[1] = f->domain;
	} else if (r->command == 0x0114) { /* GFN */
		put64a(a, f->fabric_name);
	} else { /* GPL */
		put32a(a, (uint32_t)f->nlinks);
		for (int l = 0; l < f->nlinks; l++) {
			put64a(a, fab_link_name(f, l));
			uint8_t *w = put(a, 4);
			if (w) w[3] = PORT_TYPE_F;
		}
	}
}

/* ---- zone server ---- */

static void put_zoneset(struct answer *a, const struct fab_zoneset *zs)
{
	struct fab_out *o = &a->out;
	/* The encoder writes directly into the remaining room. After an overflow nothing more is
	   written, and a negative result marks the whole answer as overflowed. */
	long n = o->overflow ? -1 : fab_zs_encode(zs, o->p + o->len, o->cap - o->len);
	if (n < 0) o->overflow = 1;
	else o->len += (size_t)n;
}

static void put_name_field(struct answer *a, const char *s)
{
	struct fab_out *o = &a->out;
	long n = o->overflow ? -1 : fab_name_field(o->p + o->len, o->cap - o->len, s);
	if (n < 0) o->overflow = 1;
	else o->len += (size_t)n;
}

/* The zone set name field at the start of a request; -1 when it runs past. */
static int request_name(const struct request *r, char out[256])
{
	/* This guards the subtraction below. The text follows a 4-byte head and is padded to whole
	   words: a name of 5 needs 8 more bytes, 12 in all. */
	if (!has(r, 4)) return -1;
	size_t n = r->p[0];
	if (r->len - 4 < n + (4 - n % 4) % 4) return -1;
	/* A zero byte inside the field ends the name early, so padding counted in the length does not
	   spoil the comparison with stored names. */
	size_t k = strnlen((const char *)r->p + 4, n);
	memcpy(out, r->p + 4, k);
	out[k] = 0;
	return 0;
}

static void zone_server(struct fab_state *f, const struct request *r, int apply, struct answer *a,
			unsigned *events)
{
	struct fab_zonedb *db = &f->zones;
	switch (r->command) {
	case 0x0112: /* zone set names, each with its number of zones */
		put32a(a, (uint32_t)db->ndefined);
		for (size_t i = 0; i < db->ndefined; i++) {
			put_name_field(a, db->defined[i].name);
			put32a(a, (uint32_t)db->defined[i].nzones);
		}
		return;
	case 0x0115:
		if (!db->has_active) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_NO_ACTIVE);
		return put_zoneset(a, &db->active);
	case 0x0116: {
		char name[256];
		if (request_name(r, name)) return reject(a, FAB_RJT_INVALID_SIZE, FAB_EXPL_NONE);
		/* Defined sets are searched before the active one, so a defined set hides an active set of
		   the same name. */
		for (size_t i = 0; i < db->ndefined; i++)
			if (!strcmp(db->defined[i].name, name)) return put_zoneset(a, &db->defined[i]);
		if (db->has_active && !strcmp(db->active.name, name)) return put_zoneset(a, &db->active);
		return reject(a, FAB_RJT_UNABLE, FAB_EXPL_ZONE_SET_UNKNOWN);
	}
	case 0x0201: {
		struct fab_zoneset zs;
		/* Decoding happens even without apply, so a bad definition is refused in both modes. After
		   activation the set is not freed here: it passes to the zone database. */
		if (fab_zs_decode(r->p, r->len, &zs)) return reject(a, FAB_RJT_UNABLE, FAB_EXPL_INVALID_DEFINITION);
		if (apply) {
			fab_zonedb_activate(db, &zs);
			*events |= FAB_EV_ZONES_CHANGED;
		} else {
			fab_zs_free(&zs);
		}
		return;
	}
	case 0x0203:
		if (apply) {
			/* NULL leaves no set active. The request is accepted, and the event raised, even when
			   none was active before. */
			fab_zonedb_activate(db, NULL);
			*events |= FAB_EV_ZONES_CHANGED;
		}
		return;
	default:
		return reject(a, FAB_RJT_NOT_SUPPORTED, FAB_EXPL_NONE);
	}
}

static void preamble(const uint8_t *req, uint8_t *rsp, uint16_t code, unsigned reason, unsigned expl)
{
	/* Clearing first leaves the unset fields, the residual count among them, at zero. It also
	   means req and rsp must not overlap, since req is read afterwards. */
	memset(rsp, 0, FAB_CT_PREAMBLE);
	rsp[0] = 0x01;
	memcpy(rsp + 1, req + 1, 3); /* IN_ID */
	rsp[4] = req[4];
	rsp[5] = req[5];
	fab_put16(rsp + 8, code);
	rsp[13] = (uint8_t)reason;
	rsp[14] = (uint8_t)expl;
}

/* The caller must supply at least the first six bytes of the request, which are echoed, and room
   for a full preamble in rsp. */
size_t fab_ct_reject(const uint8_t *req, size_t len, unsigned reason, unsigned expl, uint8_t *rsp)
{
	(void)len;
	preamble(req, rsp, FAB_CT_REJECT, reason, expl);
	return FAB_CT_PREAMBLE;
}

size_t fab_ct_serve(struct fab_state *f, struct fab_nport *from, const uint8_t *req, size_t len, int apply,
		    uint8_t *rsp, size_t cap, unsigned *events)
{
	/* A result of 0 means no answer could be formed at all, not even a reject. */
	if (len < FAB_CT_PREAMBLE || cap < FAB_CT_PREAMBLE) return 0;
	if (cap > FAB_CT_ANSWER_MAX) cap = FAB_CT_ANSWER_MAX;
	struct request r = {req + FAB_CT_PREAMBLE, len - FAB_CT_PREAMBLE, fab_get16(req + 8)};
	struct answer a = {{rsp + FAB_CT_PREAMBLE, cap - FAB_CT_PREAMBLE, 0, 0}, 0, 0, 0};
	uint8_t gstype = req[4], subtype = req[5];
	if (gstype == GS_DIRECTORY && subtype == SUB_NS) name_server(f, from, &r, apply, &a);
	else if (gstype == GS_MGMT && subtype == SUB_FCS) configuration_server(f, &r, &a);
	else if (gstype == GS_MGMT && subtype == SUB_NS) unzoned_name_server(f, &r, &a);
	else if (gstype == GS_MGMT && subtype == SUB_ZS) zone_server(f, &r, apply, &a, events);
	else reject(&a, FAB_RJT_NOT_SUPPORTED, FAB_EXPL_NONE);
	/* Tested before rjt, so an overflow replaces any reason a server gave. */
	if (a.out.overflow) reject(&a, FAB_RJT_UNABLE, FAB_EXPL_NONE);
	if (a.rjt) return fab_ct_reject(req, len, a.reason, a.expl, rsp);
	preamble(req, rsp, FAB_CT_ACCEPT, 0, 0);
	/* A requester that limits the answer (in words) gets the rest as residual. */
	uint16_t max_words = fab_get16(req + 10);
	/* Zero means no limit. With a limit of 4 words, an answer of 40 bytes is sent as 16 and the
	   residual is 6 words. */
	if (max_words && a.out.len > (size_t)max_words * 4) {
		fab_put16(rsp + 10, (uint32_t)((a.out.len - (size_t)max_words * 4) / 4));
		a.out.len = (size_t)max_words * 4;
	}
	return FAB_CT_PREAMBLE + a.out.len;
}

struct ct_name {
	uint8_t gstype, subtype;
	uint16_t command;
	const char *name;
};

/* Commands repeat between services: 0x0112 is GPN_ID, GDID or the zone set names, so a lookup
   needs all three keys. The entry with a NULL name ends the table. */
static const struct ct_name names[] = {
	{GS_DIRECTORY, SUB_NS, 0x0112, "GPN_ID"}, {GS_DIRECTORY, SUB_NS, 0x0113, "GNN_ID"},
	{GS_DIRECTORY, SUB_NS, 0x0117, "GFT_ID"}, {GS_DIRECTORY, SUB_NS, 0x0118, "GSPN_ID"},
	{GS_DIRECTORY, SUB_NS, 0x011f, "GFF_ID"}, {GS_DIRECTORY, SUB_NS, 0x0121, "GID_PN"},
	{GS_DIRECTORY, SUB_NS, 0x0171, "GID_FT"}, {GS_DIRECTORY, SUB_NS, 0x0172, "GPN_FT"},
	{GS_DIRECTORY, SUB_NS, 0x0173, "GNN_FT"}, {GS_DIRECTORY, SUB_NS, 0x01a1, "GID_PT"},
	{GS_DIRECTORY, SUB_NS, 0x0212, "RPN_ID"}, {GS_DIRECTORY, SUB_NS, 0x0213, "RNN_ID"},
	{GS_DIRECTORY, SUB_NS, 0x0217, "RFT_ID"}, {GS_DIRECTORY, SUB_NS, 0x0218, "RSPN_ID"},
	{GS_DIRECTORY, SUB_NS, 0x021f, "RFF_ID"}, {GS_DIRECTORY, SUB_NS, 0x0239, "RSNN_NN"},
	{GS_MGMT, SUB_FCS, 0x0101, "GIEL"}, {GS_MGMT, SUB_FCS, 0x0112, "GDID"},
	{GS_MGMT, SUB_FCS, 0x0114, "GFN"}, {GS_MGMT, SUB_FCS, 0x0118, "GPL"},
	{GS_MGMT, SUB_FCS, 0x0124, "GAPNL"}, {GS_MGMT, SUB_NS, 0x0113, "GNN_ID (unzoned)"},
	{GS_MGMT, SUB_NS, 0x0121, "GID_PN (unzoned)"}, {GS_MGMT, SUB_ZS, 0x0112, "zone set names"},
	{GS_MGMT, SUB_ZS, 0x0115, "get active zone set"}, {GS_MGMT, SUB_ZS, 0x0116, "get zone set"},
	{GS_MGMT, SUB_ZS, 0x0201, "activate zone set"}, {GS_MGMT, SUB_ZS, 0x0203, "deactivate zone set"},
	{0, 0, 0, NULL},
};

/* Gives a constant string that must not be freed, or NULL for a command not in the table. */
const char *fab_ct_name(uint8_t gstype, uint8_t subtype, uint16_t command)
{
	for (const struct ct_name *n = names; n->name; n++)
		if (n->gstype == gstype && n->subtype == subtype && n->command == command) return n->name;
	return NULL;
}
