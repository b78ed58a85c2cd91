/* The fabric's generic services: a name server, an unzoned name server, a
 * configuration server and a zone server, answering CT information units.
 * Pure logic over the fabric's state; the frame handling lives elsewhere. */
#ifndef FAB_CT_H
#define FAB_CT_H

#include <stddef.h>
#include <stdint.h>

#include "fab_zone.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FAB_MAXN 32
#define FAB_CT_PREAMBLE 16
/* One CT IU answer: the data field of one FC frame. */
#define FAB_CT_ANSWER_MAX 2112

/* Well-known addresses. */
#define FAB_ADDR_MGMT 0xfffffau
#define FAB_ADDR_DNS 0xfffffcu
#define FAB_ADDR_FCTRL 0xfffffdu
#define FAB_ADDR_FPORT 0xfffffeu

/* CT response codes, reasons and the explanations the servers use. */
enum {
	FAB_CT_REJECT = 0x8001,
	FAB_CT_ACCEPT = 0x8002,
	FAB_RJT_INVALID_SIZE = 0x04,
	FAB_RJT_UNABLE = 0x09,
	FAB_RJT_NOT_SUPPORTED = 0x0b,
	FAB_EXPL_NONE = 0x00,
	FAB_EXPL_NOT_REGISTERED = 0x01, /* name servers: no such port; FCS: no such name */
	FAB_EXPL_FC4_NONE = 0x07,       /* name server: no port of that FC-4 type */
	FAB_EXPL_ZONE_SET_UNKNOWN = 0x10,
	FAB_EXPL_NO_ACTIVE = 0x11,
	FAB_EXPL_INVALID_DEFINITION = 0x1a,
};

struct fab_nport {
	int used;
	int link;        /* the fabric port it logged in through */
	struct fab_port_id id;
	uint8_t fc4types[32];
	uint8_t fc4feat[256];
	char spn[256], snn[256];
	int scr;         /* registered for state change notifications */
	uint8_t enode_mac[6], vn_mac[6];
	int mgmt_login;  /* the management server has logged in to it */
};

struct fab_state {
	uint64_t switch_name, fabric_name;
	uint8_t domain;
	int nlinks;
	struct fab_nport np[FAB_MAXN];
	struct fab_zonedb zones;
};

/* Events a request caused, for the caller to act on. */
enum { FAB_EV_ZONES_CHANGED = 1 };

/* The name of switch port `link`, and an N_Port by address (null if none). */
uint64_t fab_link_name(const struct fab_state *f, int link);
struct fab_nport *fab_nport_by_fcid(struct fab_state *f, uint32_t fcid);

/* 1 when two logged-in ports may exchange frames under the active zone set. */
int fab_may_talk(const struct fab_state *f, const struct fab_nport *a, const struct fab_nport *b);

/* Answers one CT request of `len` bytes (read only within len) that `from`
 * sent. Writes the whole CT IU answer into rsp (cap at least
 * FAB_CT_ANSWER_MAX) and returns its length. With apply 0 the answer is made
 * but nothing is registered or changed. Events go to *events. */
size_t fab_ct_serve(struct fab_state *f, struct fab_nport *from, const uint8_t *req, size_t len, int apply,
		    uint8_t *rsp, size_t cap, unsigned *events);

/* A reject answer to req (its IN_ID, GS_Type and subtype); returns 16. */
size_t fab_ct_reject(const uint8_t *req, size_t len, unsigned reason, unsigned expl, uint8_t *rsp);

/* A short text of the command for the log ("GID_FT", "activate zone set"...),
 * or null when unknown. */
const char *fab_ct_name(uint8_t gstype, uint8_t subtype, uint16_t command);

#ifdef __cplusplus
}
#endif
#endif
