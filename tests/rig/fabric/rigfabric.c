/* rigfabric: the rig's single-switch FCoE fabric (an FCF in user space).
 *
 *   rigfabric [-v] [-s] [-z ZONES] [-f FAULTS] [-p PCAP] [-d STATEDIR] IFNAME...
 *
 * Every IFNAME is one fabric port on its own Ethernet link (a raw packet
 * socket speaking FIP and FCoE). ENodes discover the fabric and log in
 * (FLOGI/FDISC); the fabric gives them addresses of domain 1, area = the
 * port's number (from 1), and forwards FC frames between them by D_ID,
 * dropping frames between ports that the active zone set keeps apart. It
 * answers the name server, the management server (configuration server,
 * unzoned name server, zone server) and the fabric controller itself. See
 * README.md. */
#define _GNU_SOURCE
#include <errno.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <linux/if_ether.h>

#include "fab_ct.h"
#include "fab_fault.h"
#include "fab_frame.h"
#include "fab_pcap.h"
#include "fab_wire.h"
#include "fab_zone.h"

/* Bounds links[] and the poll array in main, which refuses a longer list of interface names. */
#define MAXLINKS 8
#define FC_MAP 0x0efc00
#define FKA_MS 8000
#define ETH_HDR FAB_ETH_HDR
#define FCOE_HDR FAB_FCOE_HDR
#define FC_HDR FAB_FC_HDR
#define FCOE_TRAILER FAB_FCOE_TRAILER
#define ETHERTYPE_FIP FAB_ETHERTYPE_FIP
#define ETHERTYPE_FCOE FAB_ETHERTYPE_FCOE
#define FRAME_MAX 9216
#define MAX_PENDING 16

/* FC frame header fields and values used here. */
#define FCTL_EX_RESP 0x800000u
#define FCTL_END_SEQ 0x080000u
#define FCTL_REPLY 0x990000u   /* responder, last and end of sequence, initiative */
#define FCTL_REQUEST 0x290000u /* first and end of sequence, initiative */
#define RCTL_ELS_REQ 0x22
#define RCTL_ELS_REP 0x23
#define RCTL_DD_SOL_CTL 0x02
#define RCTL_DD_UNSOL_CTL 0x03
#define FC_TYPE_ELS 0x01
#define FC_TYPE_FCP 0x08
#define FC_TYPE_CT 0x20

static const uint8_t ALL_FCF_MACS[6] = {0x01, 0x10, 0x18, 0x01, 0x00, 0x02};
static const uint8_t ALL_ENODE_MACS[6] = {0x01, 0x10, 0x18, 0x01, 0x00, 0x01};

struct link {
	char name[IFNAMSIZ];
	int ifindex, fd;
	uint8_t mac[6];
	/* Index 0 counts the ENode's keep-alives, index 1 those of its VN_Ports. */
	unsigned keepalives[2];
};

struct pending { /* a delayed CT answer */
	int used;
	double due;
	/* The addresses are kept instead of a port pointer, since the port may have logged out by the
	   time the answer is due. */
	uint32_t sid, did;
	/* A copy of the rule, because reload_faults may free the rule table while the answer waits. */
	struct fab_fault rule;
	uint8_t hdr[FC_HDR];
	size_t len;
	uint8_t req[FRAME_MAX];
};

static struct fab_state fab;
/* The index is the fabric port counted from 0; adding 1 gives the area byte of the port's
   addresses and the last byte of its MAC. */
static struct link links[MAXLINKS];
static struct pending pend[MAX_PENDING];
static struct fab_faults faults;
static const char *faults_path, *state_dir;
/* Modification time of the rules file last tried; zero while no such file has been seen. */
static struct timespec faults_mtime;
static FILE *pcap;
static int verbose, small_buffers;
/* One counter serves both as OX_ID for exchanges the fabric starts and as RX_ID in its answers. No
   table of open exchanges is kept, so answers are not matched against it. */
static uint16_t next_xid = 0x5000;
static double t0;
static unsigned long dropped_zoned, forwarded;

/* Monotonic seconds, so a change of the wall clock does not shift delays or advertisement times.
   The pcap stamps use wall_usec instead. */
static double now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + t.tv_nsec / 1e9;
}

static void lg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void lg(const char *fmt, ...)
{
	va_list ap;
	printf("[%8.3f] ", now() - t0);
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	putchar('\n');
}

static void log_hex(const char *tag, const uint8_t *p, size_t n)
{
	printf("    %s (%zu bytes):", tag, n);
	for (size_t i = 0; i < n && i < 512; i++) printf("%s%02x", i % 32 ? "" : "\n      ", p[i]);
	printf("%s\n", n > 512 ? " ..." : "");
}

static uint64_t wall_usec(void)
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	return (uint64_t)tv.tv_sec * 1000000u + (uint64_t)tv.tv_usec;
}

static void xmit(int l, const uint8_t *frame, size_t len)
{
	/* The frame must already start with its full Ethernet header: the destination is copied from
	   its first six bytes. A send error is logged and the frame is lost, with no retry. */
	struct sockaddr_ll sa;
	memset(&sa, 0, sizeof(sa));
	sa.sll_family = AF_PACKET;
	sa.sll_ifindex = links[l].ifindex;
	sa.sll_halen = 6;
	memcpy(sa.sll_addr, frame, 6);
	if (sendto(links[l].fd, frame, len, 0, (struct sockaddr *)&sa, sizeof(sa)) < 0)
		lg("link %s: send: %s", links[l].name, strerror(errno));
}

static const char *wk_name(uint32_t id)
{
	switch (id) {
	case FAB_ADDR_DNS: return "name server";
	case FAB_ADDR_MGMT: return "management server";
	case FAB_ADDR_FCTRL: return "fabric controller";
	case FAB_ADDR_FPORT: return "F_Port";
	default: return "N_Port";
	}
}

/* ---------------- FIP ---------------- */

static size_t fip_header(uint8_t *b, const uint8_t *dst, int l, uint16_t op, uint8_t sub, uint16_t flags)
{
	/* Returns the offset where the descriptors start. The length field stays zero until
	   fip_set_length is called with the final end of the packet. */
	memcpy(b, dst, 6);
	memcpy(b + 6, links[l].mac, 6);
	fab_put16(b + 12, ETHERTYPE_FIP);
	memset(b + ETH_HDR, 0, 10);
	b[ETH_HDR] = 0x10; /* version 1 */
	fab_put16(b + ETH_HDR + 2, op);
	b[ETH_HDR + 5] = sub;
	fab_put16(b + ETH_HDR + 8, flags);
	return ETH_HDR + 10;
}

static void fip_set_length(uint8_t *b, size_t end)
{
	/* Counts the descriptors in 4-byte words, without the Ethernet header and the 10-byte FIP
	   header. The advertisement's 48 bytes of descriptors give 12. */
	fab_put16(b + ETH_HDR + 6, (uint32_t)((end - ETH_HDR - 10) / 4));
}

/* Discovery advertisement. libfcoe refuses one with critical descriptors it
 * does not know, so it carries exactly these. */
static void send_advertisement(int l, const uint8_t *dst, int solicited)
{
	uint8_t b[128];
	uint16_t flags = 0x8000 /* FPMA */ | 0x0020 /* FCF */ | 0x0004 /* available */ | (solicited ? 0x0002 : 0);
	size_t o = fip_header(b, dst, l, 1, 2, flags);
	uint8_t *d = b + o;
	memset(d, 0, 48);
	/* In each descriptor the first byte is its type and the second its length in 4-byte words. The
	   five here take 1 + 2 + 3 + 4 + 2 = 12 words, which are the 48 bytes cleared above; adding a
	   descriptor means changing both 48s. */
	d[0] = 1, d[1] = 1, d[3] = 128;                           /* priority */
	d[4] = 2, d[5] = 2, memcpy(d + 6, links[l].mac, 6);      /* FCF MAC */
	d[12] = 4, d[13] = 3, fab_put64(d + 16, fab.switch_name); /* switch name */
	d[24] = 5, d[25] = 4, fab_put24(d + 29, FC_MAP), fab_put64(d + 32, fab.fabric_name);
	d[40] = 12, d[41] = 2, fab_put32(d + 44, FKA_MS); /* keep-alive period */
	o += 48;
	fip_set_length(b, o);
	xmit(l, b, o);
}

/* FLOGI/PLOGI service parameters (116 bytes) for an LS_ACC or a PLOGI. */
static void service_params(uint8_t *p, uint8_t cmd, int fabric_login, uint64_t wwpn, uint64_t wwnn)
{
	/* The caller's buffer must hold 116 bytes. Clearing them first leaves the classes that are not
	   offered marked as invalid. */
	memset(p, 0, 116);
	p[0] = cmd;
	uint8_t *c = p + 4;
	c[0] = 0x20, c[1] = 0x20;
	fab_put16(c + 2, 10);                             /* buffer-to-buffer credit */
	fab_put16(c + 4, fabric_login ? 0x1000 : 0x8000); /* F_Port / continuously increasing offset */
	fab_put16(c + 6, 2112);
	/* The same word has two meanings: in a fabric login it is a timeout in milliseconds, in an
	   N_Port login two 16-bit fields. */
	if (fabric_login) {
		fab_put32(c + 8, 10000); /* R_A_TOV */
	} else {
		fab_put16(c + 8, 255);
		fab_put16(c + 10, 0x1f);
	}
	fab_put32(c + 12, 2000); /* E_D_TOV */
	fab_put64(p + 20, wwpn);
	fab_put64(p + 28, wwnn);
	/* Offset 68 is the 4-byte command word, 16 bytes of common parameters, two 8-byte names and
	   the 16-byte blocks of classes 1 and 2. */
	uint8_t *class3 = p + 68;
	fab_put16(class3, 0x8800); /* valid, sequential delivery */
	fab_put16(class3 + 6, 2112);
	fab_put16(class3 + 8, 255);
	class3[13] = 1;
}

static uint32_t free_address(int l, uint64_t wwpn, int fdisc)
{
	/* The link must match as well, so the same WWPN on another link gets an address of that link's
	   area. */
	for (int i = 0; i < FAB_MAXN; i++) /* a login again keeps its address */
		if (fab.np[i].used && fab.np[i].id.wwpn == wwpn && fab.np[i].link == l) return fab.np[i].id.fcid;
	/* With domain 1, link index 1 gives base 0x010200. A FLOGI can get that address alone, while
	   an FDISC takes the first free one from 0x010200 to 0x0102ff. The result is 0 when nothing is
	   free. */
	uint32_t base = ((uint32_t)fab.domain << 16) | ((uint32_t)(l + 1) << 8);
	for (uint32_t port = 0; port < 256 && (fdisc || port == 0); port++)
		if (!fab_nport_by_fcid(&fab, base | port)) return base | port;
	return 0;
}

static struct fab_nport *add_nport(uint32_t fcid)
{
	/* An entry that already has this address is reused, so a repeated login does not fill a second
	   slot. The result is null when the table is full. */
	struct fab_nport *n = fab_nport_by_fcid(&fab, fcid);
	for (int i = 0; !n && i < FAB_MAXN; i++)
		if (!fab.np[i].used) n = &fab.np[i];
	/* Wiping the entry also clears scr and mgmt_login, so after a new login the port has to
	   register again and then gets a new PLOGI from the management server. The caller must set
	   `used`, or the slot stays free. */
	if (n) memset(n, 0, sizeof(*n));
	return n;
}

static void fip_login(int l, const uint8_t *eth, const uint8_t *fip, size_t fiplen)
{
	/* Works in three steps: find the ELS descriptor, choose the answer by descriptor type and ELS
	   command, then wrap that answer in an FC header and a FIP descriptor. fip_receive has checked
	   that at least the 10-byte FIP header is there, so fiplen - 10 cannot wrap. */
	size_t dlen = (size_t)fab_get16(fip + 6) * 4;
	const uint8_t *d = fip + 10, *end = fip + 10 + dlen;
	/* The end is the smaller of the announced length and the bytes received. Ethernet padding is
	   thus not parsed as descriptors, and an overlong count does not lead past the frame. */
	if (dlen > fiplen - 10) end = fip + fiplen;
	const uint8_t *els = NULL;
	size_t els_len = 0;
	int dtype = 0;
	/* A descriptor of length zero ends the walk, since it would never advance d. When several
	   login descriptors are present, the last one counts. */
	while (d + 2 <= end && d[1] && d + d[1] * 4 <= end) {
		if (d[0] == 7 || d[0] == 8 || d[0] == 9) { /* FLOGI, FDISC, LOGO */
			dtype = d[0];
			els = d + 4;
			/* The 4 bytes taken off are the descriptor's own header. A FLOGI of 36 words is 144
			   bytes, so 140 remain: a 24-byte FC header and 116 bytes of parameters. */
			els_len = d[1] * 4u - 4;
		}
		d += d[1] * 4;
	}
	/* One payload word is the least needed to read the ELS command. The login branch asks for 36
	   bytes itself, as it reads the WWNN from bytes 28 to 35. */
	if (!els || els_len < FC_HDR + 4) {
		lg("link %s: FIP login request without an ELS descriptor, ignored", links[l].name);
		return;
	}
	const uint8_t *fh = els, *pl = els + FC_HDR;
	size_t plen = els_len - FC_HDR;
	uint8_t op = pl[0];
	uint32_t sid = fab_get24(fh + 5);
	uint8_t b[512];
	memset(b, 0, sizeof(b));
	size_t o = fip_header(b, eth + 6, l, 2, 2, 0x8000);
	uint8_t *rd = b + o, *rfh = rd + 4, *rpl = rfh + FC_HDR;
	size_t rlen;
	/* Destination of the answer. LOGO and rejects go back to the sender's address; a login
	   replaces it with the address granted, which is how the port learns it. */
	uint32_t id = sid;
	uint8_t mac[6];
	memcpy(mac, eth + 6, 6);
	rd[0] = (uint8_t)dtype;
	if ((dtype == 7 || dtype == 8) && (op == 0x04 || op == 0x51) && plen >= 36) {
		uint64_t wwpn = fab_get64(pl + 20), wwnn = fab_get64(pl + 28);
		id = free_address(l, wwpn, dtype == 8);
		struct fab_nport *n = id ? add_nport(id) : NULL;
		if (!n) {
			lg("link %s: no address free for WWPN %016llx", links[l].name, (unsigned long long)wwpn);
			return;
		}
		n->used = 1, n->link = l, n->id.fcid = id, n->id.wwpn = wwpn, n->id.wwnn = wwnn;
		/* A fabric-provided MAC is the FC-MAP followed by the port's address: 0x010200 becomes
		   0e:fc:00:01:02:00. send_fc and the forwarding path use it as the destination for this
		   port. */
		mac[0] = FC_MAP >> 16, mac[1] = (FC_MAP >> 8) & 0xff, mac[2] = FC_MAP & 0xff;
		fab_put24(mac + 3, id);
		memcpy(n->enode_mac, eth + 6, 6);
		memcpy(n->vn_mac, mac, 6);
		service_params(rpl, 0x02, 1, fab_link_name(&fab, l), fab.fabric_name);
		rlen = 116;
		lg("link %s: FIP %s WWPN %016llx WWNN %016llx -> LS_ACC, address %06x", links[l].name,
		   dtype == 7 ? "FLOGI" : "FDISC", (unsigned long long)wwpn, (unsigned long long)wwnn, id);
	} else if (dtype == 9 && op == 0x05) {
		struct fab_nport *n = fab_nport_by_fcid(&fab, sid);
		lg("link %s: FIP LOGO from %06x -> LS_ACC", links[l].name, sid);
		/* Frees the address for the next login. From here on frames from this port are dropped as
		   not logged in. */
		if (n) n->used = 0;
		rpl[0] = 0x02;
		rlen = 4;
	} else {
		lg("link %s: FIP login descriptor %d with ELS 0x%02x -> LS_RJT", links[l].name, dtype, op);
		rpl[0] = 0x01, rpl[5] = 0x0b;
		rlen = 8;
	}
	rfh[0] = RCTL_ELS_REP;
	fab_put24(rfh + 1, id);
	fab_put24(rfh + 5, fab_get24(fh + 1));
	rfh[8] = FC_TYPE_ELS;
	fab_put24(rfh + 9, FCTL_REPLY);
	fab_put16(rfh + 16, fab_get16(fh + 16));
	fab_put16(rfh + 18, next_xid++);
	/* Length in words of the descriptor header, FC header and payload: 36 for an accepted login, 8
	   for an accepted LOGO, 9 for a reject. */
	rd[1] = (uint8_t)((4 + FC_HDR + rlen) / 4);
	o += 4 + FC_HDR + rlen;
	if (rpl[0] == 0x02) { /* the VN_Port's MAC */
		b[o] = 2, b[o + 1] = 2;
		memcpy(b + o + 2, mac, 6);
		o += 8;
	}
	fip_set_length(b, o);
	xmit(l, b, o);
}

static void fip_receive(int l, const uint8_t *b, size_t len)
{
	/* The handlers below rely on this check, as they read the FIP header without testing the
	   length again. */
	if (len < ETH_HDR + 10) return;
	const uint8_t *f = b + ETH_HDR;
	uint16_t op = fab_get16(f + 2);
	uint8_t sub = f[5];
	if (op == 1 && sub == 1) {
		lg("link %s: FIP solicitation from %02x:%02x:%02x:%02x:%02x:%02x%s -> advertisement", links[l].name, b[6],
		   b[7], b[8], b[9], b[10], b[11], memcmp(b, ALL_FCF_MACS, 6) ? "" : " (All-FCF-MACs)");
		send_advertisement(l, b + 6, 1);
	} else if (op == 2 && sub == 1) {
		fip_login(l, b, f, len - ETH_HDR);
	} else if (op == 3 && sub == 1) {
		int vn = fab_get16(f + 6) > 2; /* a VN_Port keep-alive carries more descriptors */
		unsigned k = ++links[l].keepalives[vn];
		/* Without -v the first keep-alive of a kind and then every tenth are logged, so that a
		   link at rest does not fill the log. */
		if (verbose || k == 1 || k % 10 == 0)
			lg("link %s: FIP %s keep-alive #%u", links[l].name, vn ? "VN_Port" : "ENode", k);
	} else {
		lg("link %s: FIP operation %u/%u ignored", links[l].name, op, sub);
	}
}

/* ---------------- FC frames from the fabric ---------------- */

static void send_fc(const struct fab_nport *to, uint8_t r_ctl, uint32_t sid, uint8_t type, uint32_t fctl,
		    uint16_t oxid, uint16_t rxid, const uint8_t *pl, size_t plen, int capture)
{
	/* Static to keep a whole frame off the stack. That works because the program has one thread
	   and the frame is sent before the function returns. */
	static uint8_t b[FRAME_MAX];
	struct fab_fc_header h = {r_ctl, type, to->id.fcid, sid, fctl, oxid, rxid};
	size_t len = fab_fcoe_build(b, sizeof(b), to->vn_mac, links[to->link].mac, &h, pl, plen);
	/* A length of zero means no frame was built, so nothing is captured or sent. */
	if (!len) return;
	if (capture) fab_pcap_write(pcap, b, len, wall_usec());
	xmit(to->link, b, len);
}

static void reply(const struct fab_nport *to, const uint8_t *fh, uint8_t r_ctl, const uint8_t *pl, size_t plen,
		  int capture)
{
	/* Source and type come from the request, so the answer seems to come from the well-known
	   address that was asked. The OX_ID is kept, as the requester finds its exchange by it, and a
	   new RX_ID is added. */
	send_fc(to, r_ctl, fab_get24(fh + 1), fh[8], FCTL_REPLY, fab_get16(fh + 16), next_xid++, pl, plen, capture);
}

/* RSCN with one page: a port address (format 0) or the whole fabric (format 3). */
static void send_rscn(uint32_t affected, int whole_fabric, const char *why)
{
	for (int i = 0; i < FAB_MAXN; i++) {
		const struct fab_nport *n = &fab.np[i];
		/* Only ports that registered with SCR are told, and a port is not told about itself. For a
		   whole-fabric notice `affected` is ignored and the page's address stays zero. */
		if (!n->used || !n->scr || (!whole_fabric && n->id.fcid == affected)) continue;
		/* Command, page length 4, total length 8, then a single page of one format byte and a
		   three-byte address. */
		uint8_t p[8] = {0x61, 0x04, 0x00, 0x08, whole_fabric ? 0x03 : 0x00, 0, 0, 0};
		if (!whole_fabric) fab_put24(p + 5, affected);
		lg("RSCN (%s) -> %06x: %s", whole_fabric ? "fabric" : "port", n->id.fcid, why);
		send_fc(n, RCTL_ELS_REQ, FAB_ADDR_FCTRL, FC_TYPE_ELS, FCTL_REQUEST, next_xid++, 0xffff, p, 8, 1);
	}
}

static void write_state(void)
{
	/* Two hex digits for each of 65536 bytes, with a little room for the terminator. */
	static char hex[2 * 65536 + 8];
	fab_zonedb_active_hex(&fab.zones, hex, sizeof(hex));
	lg("active zone set: %s", hex);
	if (!state_dir) return;
	char path[4096], tmp[4200];
	snprintf(path, sizeof(path), "%s/active-zoneset.hex", state_dir);
	/* The text goes to a temporary name in the same directory and is then renamed, so a test that
	   reads the state file sees the old or the new zone set and never half of one. */
	snprintf(tmp, sizeof(tmp), "%s.tmp", path);
	FILE *f = fopen(tmp, "w");
	if (!f) {
		lg("state: %s: %s", tmp, strerror(errno));
		return;
	}
	fprintf(f, "%s\n", hex);
	/* fclose writes out what is still buffered. If it fails the rename is skipped and the previous
	   state file stays. */
	if (fclose(f) != 0 || rename(tmp, path) != 0) lg("state: %s: %s", path, strerror(errno));
}

/* The management server logs in to each port that registered, so that the
 * kernel keeps a remote port for it (libfc does not log in there itself). */
static void mgmt_login(struct fab_nport *n)
{
	uint8_t p[116];
	service_params(p, 0x03, 0, 0x21000000ULL << 32 | (fab.switch_name & 0xffffffffu), fab.switch_name);
	lg("PLOGI management server -> %06x", n->id.fcid);
	send_fc(n, RCTL_ELS_REQ, FAB_ADDR_MGMT, FC_TYPE_ELS, FCTL_REQUEST, next_xid++, 0xffff, p, 116, 0);
	/* Set when the PLOGI is sent, without waiting for an answer; it stops a second SCR from
	   causing another PLOGI. */
	n->mgmt_login = 1;
}

static void well_known_els(struct fab_nport *n, uint32_t did, const uint8_t *fh, const uint8_t *pl, size_t plen)
{
	uint8_t r[256];
	/* An empty payload becomes command 0, which ends in the reject at the bottom. */
	uint8_t op = plen ? pl[0] : 0;
	/* These are answers to the fabric's own PLOGI and RSCN. They are logged and go no further,
	   since a response must not be answered. */
	if (fab_get24(fh + 9) & FCTL_EX_RESP) {
		lg("ELS %s from %06x to the %s", op == 0x02 ? "LS_ACC" : op == 0x01 ? "LS_RJT" : "reply", n->id.fcid,
		   wk_name(did));
		return;
	}
	memset(r, 0, sizeof(r));
	switch (op) {
	case 0x03: /* PLOGI */
		/* Puts the low byte of the server's address into the port name, so that each server has
		   its own. For the name server at fffffc and the switch name set in main this gives
		   0x21000000fc5ab001. */
		service_params(r, 0x02, 0, 0x21000000ULL << 32 | (did & 0xff) << 24 | (fab.switch_name & 0xffffff),
			       fab.switch_name);
		lg("PLOGI %06x -> %s: LS_ACC", n->id.fcid, wk_name(did));
		reply(n, fh, RCTL_ELS_REP, r, 116, 0);
		break;
	/* A LOGO to a well-known address is just accepted. The port keeps its fabric address, which
	   only a LOGO carried by FIP gives up. */
	case 0x05: /* LOGO */
	case 0x62: /* SCR */
		r[0] = 0x02;
		lg("%s %06x -> %s: LS_ACC", op == 0x05 ? "LOGO" : "SCR", n->id.fcid, wk_name(did));
		reply(n, fh, RCTL_ELS_REP, r, 4, 0);
		/* The accept goes out first. The other registered ports then hear of this one, and at last
		   the management server logs in to it, once per fabric login. */
		if (op == 0x62) {
			n->scr = 1;
			send_rscn(n->id.fcid, 0, "port logged in");
			if (!n->mgmt_login) mgmt_login(n);
		}
		break;
	case 0x10: /* ECHO */
		/* An echo longer than the buffer comes back cut to 256 bytes. */
		if (plen > sizeof(r)) plen = sizeof(r);
		memcpy(r, pl, plen);
		r[0] = 0x02;
		lg("ECHO %06x -> %s: LS_ACC", n->id.fcid, wk_name(did));
		reply(n, fh, RCTL_ELS_REP, r, plen, 0);
		break;
	default:
		lg("ELS 0x%02x %06x -> %s: LS_RJT (not supported)", op, n->id.fcid, wk_name(did));
		r[0] = 0x01, r[5] = 0x0b;
		reply(n, fh, RCTL_ELS_REP, r, 8, 0);
	}
}

/* ---------------- CT ---------------- */

static void log_ct(const struct fab_nport *n, uint32_t did, const uint8_t *req, size_t len, const char *what,
		   const uint8_t *rsp, size_t rlen)
{
	/* The request must hold at least a CT preamble, which well_known_ct checks. A null rsp means
	   that no answer was sent. */
	uint16_t cmd = fab_get16(req + 8);
	const char *name = fab_ct_name(req[4], req[5], cmd);
	char answer[96] = "no answer";
	if (rsp && rlen >= 16)
		snprintf(answer, sizeof(answer), "%s %02x/%02x reason %02x explanation %02x, %zu bytes",
			 fab_get16(rsp + 8) == FAB_CT_ACCEPT ? "ACCEPT" : fab_get16(rsp + 8) == FAB_CT_REJECT ? "REJECT" : "code",
			 rsp[4], rsp[5], rsp[13], rsp[14], rlen);
	else if (rsp)
		snprintf(answer, sizeof(answer), "%zu bytes", rlen);
	lg("CT %06x -> %s: %02x/%02x %04x %s, %zu bytes: %s%s%s", n->id.fcid, wk_name(did), req[4], req[5], cmd,
	   name ? name : "?", len, answer, what ? " - " : "", what ? what : "");
	/* Requests whose first type byte is 0xfa are dumped in hex even without -v. */
	if (verbose || req[4] == 0xfa) {
		log_hex("request", req, len);
		if (rsp && rlen) log_hex("answer", rsp, rlen);
	}
}

/* Answers one CT request, as the fault rules say. */
static void serve_ct(struct fab_nport *n, uint32_t did, const uint8_t *fh, const uint8_t *req, size_t len,
		     const struct fab_fault *rule)
{
	/* fab_ct_serve may fill FAB_CT_ANSWER_MAX bytes; the 64 beyond that are room for a fault rule
	   that reworks the answer. */
	static uint8_t rsp[FAB_CT_ANSWER_MAX + 64];
	char why[80] = "";
	unsigned events = 0;
	if (rule) {
		char t[64];
		fab_fault_text(rule, t, sizeof(t));
		snprintf(why, sizeof(why), "fault: %s", t);
	}
	/* A faulty answer is made without doing what was asked. */
	int apply = !rule || rule->kind == FAB_FAULT_DELAY;
	size_t rlen = fab_ct_serve(&fab, n, req, len, apply, rsp, FAB_CT_ANSWER_MAX, &events);
	if (rule) rlen = fab_fault_answer(rule, req, len, rsp, rlen, sizeof(rsp));
	log_ct(n, did, req, len, rule ? why : NULL, rsp, rlen);
	reply(n, fh, RCTL_DD_SOL_CTL, rsp, rlen, 1);
	/* The requester gets its answer before the state file is written and the RSCNs go out. With a
	   delay rule the zoning changes when the answer falls due, not when the request arrived. */
	if (events & FAB_EV_ZONES_CHANGED) {
		write_state();
		send_rscn(0, 1, "zoning changed");
	}
}

static void reload_faults(void)
{
	/* Runs at start and before each complete CT request is matched, so a test can add, change or
	   remove the rules file while the fabric runs. */
	if (!faults_path) return;
	struct stat st;
	if (stat(faults_path, &st) != 0) {
		if (faults.n) lg("faults: %s gone, no rules", faults_path);
		fab_faults_free(&faults);
		/* Forgetting the time makes a file that comes back load again, even if its time is the
		   same as before. */
		memset(&faults_mtime, 0, sizeof(faults_mtime));
		return;
	}
	if (st.st_mtim.tv_sec == faults_mtime.tv_sec && st.st_mtim.tv_nsec == faults_mtime.tv_nsec) return;
	/* Stored before the file is read, so a file with an error is reported once and not again for
	   each request until it changes. */
	faults_mtime = st.st_mtim;
	FILE *f = fopen(faults_path, "r");
	if (!f) return;
	static char text[65536];
	size_t n = fread(text, 1, sizeof(text) - 1, f);
	fclose(f);
	text[n] = 0;
	struct fab_faults fresh;
	char err[160];
	/* Parsed into a separate table first; the old one is freed afterwards in both cases, so a bad
	   file leaves no rules instead of the previous ones. */
	if (fab_faults_parse(text, &fresh, err, sizeof(err))) {
		lg("faults: %s: %s; no rules", faults_path, err);
		fab_faults_free(&faults);
		return;
	}
	fab_faults_free(&faults);
	faults = fresh;
	lg("faults: %zu rule(s) from %s", faults.n, faults_path);
	for (size_t i = 0; i < faults.n; i++) {
		char t[80];
		fab_fault_text(&faults.rules[i], t, sizeof(t));
		lg("  rule %zu: %s skip %ld times %ld", i + 1, t, faults.rules[i].skip, faults.rules[i].times);
	}
}

static void well_known_ct(struct fab_nport *n, uint32_t did, const uint8_t *fh, const uint8_t *req, size_t len)
{
	uint32_t fctl = fab_get24(fh + 9);
	if (fctl & FCTL_EX_RESP) {
		lg("CT answer from %06x to the %s ignored", n->id.fcid, wk_name(did));
		return;
	}
	if (len < FAB_CT_PREAMBLE) {
		lg("CT %06x -> %s: %zu bytes, shorter than a CT preamble, dropped", n->id.fcid, wk_name(did), len);
		return;
	}
	if (!(fctl & FCTL_END_SEQ) || fab_get16(fh + 14) != 0) {
		/* One frame per request: a sequence of several is refused. */
		uint8_t rsp[FAB_CT_PREAMBLE];
		/* A later frame of a sequence has a count above zero and is dropped silently. A request of
		   three frames therefore gets one reject, for its first frame. */
		if (fab_get16(fh + 14) != 0) return;
		size_t rlen = fab_ct_reject(req, len, FAB_RJT_UNABLE, FAB_EXPL_NONE, rsp);
		log_ct(n, did, req, len, "a request of several frames", rsp, rlen);
		reply(n, fh, RCTL_DD_SOL_CTL, rsp, rlen, 1);
		return;
	}
	/* Must come before the match: a reload frees the rule table, and the matched rule is used
	   until the request is answered. */
	reload_faults();
	const struct fab_fault *rule = fab_faults_match(&faults, req, len);
	if (rule && rule->kind == FAB_FAULT_DROP) {
		char t[80];
		fab_fault_text(rule, t, sizeof(t));
		log_ct(n, did, req, len, t, NULL, 0);
		return;
	}
	if (rule && rule->kind == FAB_FAULT_DELAY) {
		for (int i = 0; i < MAX_PENDING; i++) {
			struct pending *p = &pend[i];
			if (p->used) continue;
			p->used = 1;
			/* rule->a is in milliseconds and due in seconds, so 1500 means 1.5 s from now. */
			p->due = now() + rule->a / 1000.0;
			p->sid = n->id.fcid, p->did = did, p->rule = *rule;
			/* Header and payload are copied because main reads the next frame into the same
			   buffer. */
			memcpy(p->hdr, fh, FC_HDR);
			p->len = len < sizeof(p->req) ? len : sizeof(p->req);
			memcpy(p->req, req, p->len);
			lg("CT %06x -> %s: %02x/%02x %04x answered in %u ms (fault)", n->id.fcid, wk_name(did), req[4],
			   req[5], fab_get16(req + 8), rule->a);
			return;
		}
		/* With all slots taken the request is still carried out and answered, just without the
		   delay. */
		lg("CT: too many delayed answers, this one at once");
	}
	serve_ct(n, did, fh, req, len, rule);
}

static void serve_pending(void)
{
	/* Called once per round of the main loop, whose poll waits at most 100 ms, so on an idle
	   fabric an answer can be about that much late. */
	double t = now();
	for (int i = 0; i < MAX_PENDING; i++) {
		struct pending *p = &pend[i];
		if (!p->used || p->due > t) continue;
		/* The slot's contents are still read below. That holds because serve_ct queues no new
		   delayed answers. */
		p->used = 0;
		struct fab_nport *n = fab_nport_by_fcid(&fab, p->sid);
		/* The port has logged out meanwhile: the request is neither carried out nor answered. */
		if (!n) continue;
		serve_ct(n, p->did, p->hdr, p->req, p->len, &p->rule);
	}
}

static int is_fcp_data(uint8_t r_ctl, uint8_t type)
{
	/* These R_CTL values are data, transfer ready, command and response, the bulk of normal I/O.
	   fcoe_receive logs such frames only with -v, apart from a sample of the zoning drops. */
	return type == FC_TYPE_FCP && (r_ctl == 0x01 || r_ctl == 0x05 || r_ctl == 0x06 || r_ctl == 0x07);
}

static void fcoe_receive(int l, uint8_t *b, size_t len)
{
	/* Guarantees a whole FC header, so fl is at least FC_HDR and plen further down cannot wrap. */
	if (len < ETH_HDR + FCOE_HDR + FC_HDR + FCOE_TRAILER) return;
	uint8_t *fh = b + ETH_HDR + FCOE_HDR;
	size_t fl = len - ETH_HDR - FCOE_HDR - FCOE_TRAILER;
	uint32_t did = fab_get24(fh + 1), sid = fab_get24(fh + 5), fctl = fab_get24(fh + 9);
	uint8_t r_ctl = fh[0], type = fh[8];
	struct fab_nport *src = fab_nport_by_fcid(&fab, sid), *dst = fab_nport_by_fcid(&fab, did);
	if (!src) {
		lg("link %s: frame from %06x (not logged in) to %06x dropped", links[l].name, sid, did);
		return;
	}
	if (dst) {
		int quiet = is_fcp_data(r_ctl, type) && !verbose;
		if (!fab_may_talk(&fab, src, dst)) {
			dropped_zoned++;
			/* Quiet frames are logged when the running count is 1, 1001, 2001 and so on; others
			   are logged each time. */
			if (!quiet || dropped_zoned % 1000 == 1)
				lg("zoned out: %06x -> %06x r_ctl %02x type %02x dropped (%lu so far)", sid, did, r_ctl, type,
				   dropped_zoned);
			return;
		}
		/* Just the Ethernet addresses are rewritten. The FC frame with its CRC passes unchanged,
		   so the CRC needs no new calculation. */
		memcpy(b, dst->vn_mac, 6);
		memcpy(b + 6, links[dst->link].mac, 6);
		forwarded++;
		if (!quiet)
			lg("forward %06x -> %06x r_ctl %02x type %02x%s%02x, %zu bytes", sid, did, r_ctl, type,
			   type == FC_TYPE_ELS ? " ELS " : " ", fl > FC_HDR ? fh[FC_HDR] : 0, fl);
		xmit(dst->link, b, len);
		return;
	}
	uint8_t *pl = fh + FC_HDR;
	size_t plen = fl - FC_HDR;
	/* The low two bits of F_CTL tell how many bytes pad the payload to a multiple of 4: 10 bytes
	   of data arrive as 12 with a count of 2. */
	if ((fctl & 3) <= plen) plen -= fctl & 3; /* fill bytes */
	if (type == FC_TYPE_ELS && (did & 0xffff00) == 0xffff00) return well_known_els(src, did, fh, pl, plen);
	if (type == FC_TYPE_CT && (did == FAB_ADDR_DNS || did == FAB_ADDR_MGMT)) {
		/* The capture takes CT requests here and their answers in send_fc, which also records
		   RSCNs; forwarded I/O is left out. */
		fab_pcap_write(pcap, b, len, wall_usec());
		return well_known_ct(src, did, fh, pl, plen);
	}
	if (type == 0x00 && (r_ctl & 0xf0) == 0x80) {
		lg("basic link service %02x from %06x to %06x ignored", r_ctl, sid, did);
		return;
	}
	lg("frame %06x -> %06x r_ctl %02x type %02x: no such port, dropped", sid, did, r_ctl, type);
}

static int open_link(int i, const char *name)
{
	struct link *p = &links[i];
	snprintf(p->name, sizeof(p->name), "%s", name);
	p->ifindex = (int)if_nametoindex(name);
	if (!p->ifindex) {
		fprintf(stderr, "rigfabric: no interface %s\n", name);
		return -1;
	}
	p->fd = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
	if (p->fd < 0) {
		perror("rigfabric: socket");
		return -1;
	}
	struct sockaddr_ll sa;
	memset(&sa, 0, sizeof(sa));
	sa.sll_family = AF_PACKET;
	sa.sll_protocol = htons(ETH_P_ALL);
	sa.sll_ifindex = p->ifindex;
	if (bind(p->fd, (struct sockaddr *)&sa, sizeof(sa)) < 0) {
		perror("rigfabric: bind");
		return -1;
	}
	struct packet_mreq mr;
	memset(&mr, 0, sizeof(mr));
	mr.mr_ifindex = p->ifindex;
	/* The port's MAC is made up below and the interface does not know it. Without promiscuous
	   mode, frames sent to it could be filtered out before they reach the socket. */
	mr.mr_type = PACKET_MR_PROMISC;
	setsockopt(p->fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof(mr));
	/* A 1 MiB FCP write is a burst of hundreds of frames: the default socket
	 * buffers drop some of them and the I/O fails, so take 64 MiB. */
	int size = 64 << 20;
	if (!small_buffers) {
		/* The FORCE form may go beyond the system's limit but needs privilege; the plain form is
		   the fallback and is capped by that limit. */
		if (setsockopt(p->fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) < 0)
			setsockopt(p->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
		if (setsockopt(p->fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof(size)) < 0)
			setsockopt(p->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
	}
	socklen_t sl = sizeof(size);
	/* Reads back the size the kernel really set, which can differ from the one asked for, so the
	   log shows the true value. */
	getsockopt(p->fd, SOL_SOCKET, SO_RCVBUF, &size, &sl);
	/* The 02 marks a locally administered address. The last byte is the port number, so a port has
	   the same MAC in every run. */
	uint8_t mac[6] = {0x02, 0xcf, 0x5a, 0x00, 0x00, (uint8_t)(i + 1)};
	memcpy(p->mac, mac, 6);
	lg("link %s: port %d, FCF MAC 02:cf:5a:00:00:%02x, receive buffer %d", name, i + 1, i + 1, size);
	return 0;
}

static char *read_file(const char *path)
{
	FILE *f = fopen(path, "r");
	if (!f) return NULL;
	size_t cap = 4096, n = 0;
	char *s = malloc(cap);
	size_t k;
	/* One byte is held back for the terminator. The buffer must grow before no room is left, or a
	   read of zero bytes would look like the end of the file: after 4095 bytes of 4096 it doubles
	   to 8192. The caller frees the result. */
	while (s && (k = fread(s + n, 1, cap - n - 1, f)) > 0) {
		n += k;
		if (cap - n < 2) {
			char *g = cap < (64u << 20) ? realloc(s, cap * 2) : NULL;
			if (!g) {
				free(s);
				s = NULL;
				break;
			}
			s = g;
			cap *= 2;
		}
	}
	fclose(f);
	if (s) s[n] = 0;
	return s;
}

static void usage(void)
{
	fprintf(stderr, "usage: rigfabric [-v] [-s] [-z ZONES] [-f FAULTS] [-p PCAP] [-d STATEDIR] IFNAME...\n");
	exit(2);
}

int main(int argc, char **argv)
{
	const char *zones_path = NULL, *pcap_path = NULL;
	int opt;
	/* Line buffering makes each log line appear at once, even when the output goes to a file or
	   pipe. */
	setvbuf(stdout, NULL, _IOLBF, 0);
	while ((opt = getopt(argc, argv, "vsz:f:p:d:")) != -1) {
		switch (opt) {
		case 'v': verbose = 1; break;
		case 's': small_buffers = 1; break;
		case 'z': zones_path = optarg; break;
		case 'f': faults_path = optarg; break;
		case 'p': pcap_path = optarg; break;
		case 'd': state_dir = optarg; break;
		default: usage();
		}
	}
	if (optind >= argc || argc - optind > MAXLINKS) usage();
	/* Set before the first lg call, as log times are relative to it. */
	t0 = now();
	fab.switch_name = 0x10000000cf5ab001ULL;
	fab.fabric_name = 0x20010000cf5ab001ULL;
	fab.domain = 0x01;
	if (zones_path) {
		char *text = read_file(zones_path), err[160];
		if (!text || fab_zonedb_parse(text, &fab.zones, err, sizeof(err))) {
			fprintf(stderr, "rigfabric: %s: %s\n", zones_path, text ? err : strerror(errno));
			return 2;
		}
		free(text);
	}
	if (pcap_path && !(pcap = fab_pcap_open(pcap_path))) {
		fprintf(stderr, "rigfabric: %s: %s\n", pcap_path, strerror(errno));
		return 2;
	}
	/* nlinks grows after a link has opened, so it serves as the index of the next link and ends as
	   their number. */
	for (int a = optind; a < argc; a++, fab.nlinks++)
		if (open_link(fab.nlinks, argv[a])) return 1;
	lg("rigfabric up: %d ports, switch %016llx, fabric %016llx, domain %02x, FC-MAP %06x, keep-alive %d ms",
	   fab.nlinks, (unsigned long long)fab.switch_name, (unsigned long long)fab.fabric_name, fab.domain, FC_MAP,
	   FKA_MS);
	/* Writes the state file once at start, so it exists before the first zoning change. */
	write_state();
	reload_faults();
	struct pollfd pf[MAXLINKS];
	for (int i = 0; i < fab.nlinks; i++) pf[i].fd = links[i].fd, pf[i].events = POLLIN;
	static uint8_t buf[65536];
	double next_adv = 0, next_stat = 0;
	for (;;) {
		double t = now();
		if (t >= next_adv) { /* twice a keep-alive period, or libfcoe ages the FCF out */
			for (int i = 0; i < fab.nlinks; i++) send_advertisement(i, ALL_ENODE_MACS, 0);
			/* FKA_MS / 2000.0 is half the period in seconds: 8000 ms gives 4 s. */
			next_adv = t + FKA_MS / 2000.0;
		}
		if (t >= next_stat) {
			static unsigned long last_forwarded, last_dropped;
			next_stat = t + 5;
			if (forwarded != last_forwarded || dropped_zoned != last_dropped)
				lg("frames forwarded %lu, dropped by zoning %lu", forwarded, dropped_zoned);
			last_forwarded = forwarded, last_dropped = dropped_zoned;
			for (int i = 0; i < fab.nlinks; i++) {
				struct { unsigned int tp_packets, tp_drops; } st; /* the kernel's tpacket_stats */
				socklen_t sl = sizeof(st);
				/* Reading these statistics also resets them in the kernel, so the numbers cover
				   the time since the previous read. */
				if (getsockopt(links[i].fd, SOL_PACKET, PACKET_STATISTICS, &st, &sl) == 0 && st.tp_drops)
					lg("link %s: socket dropped %u of %u frames", links[i].name, st.tp_drops, st.tp_packets);
			}
		}
		serve_pending();
		/* The timeout keeps the loop turning without traffic, so that advertisements and delayed
		   answers still go out. */
		int rc = poll(pf, (nfds_t)fab.nlinks, 100);
		if (rc < 0 && errno != EINTR) {
			perror("rigfabric: poll");
			return 1;
		}
		for (int i = 0; i < fab.nlinks; i++) {
			if (!(pf[i].revents & POLLIN)) continue;
			/* Reads until the socket is empty, so a burst does not cost one poll per frame.
			   MSG_DONTWAIT makes the last read fail instead of block. */
			for (;;) {
				struct sockaddr_ll from;
				socklen_t fl = sizeof(from);
				ssize_t n = recvfrom(links[i].fd, buf, sizeof(buf), MSG_DONTWAIT, (struct sockaddr *)&from, &fl);
				if (n < 0) break;
				/* A packet socket for all protocols also sees frames the host itself sends on the
				   interface. They are skipped so that they are not taken for frames arriving from
				   the link. */
				if (from.sll_pkttype == PACKET_OUTGOING || n < ETH_HDR) continue;
				uint16_t et = fab_get16(buf + 12);
				if (et == ETHERTYPE_FIP) fip_receive(i, buf, (size_t)n);
				else if (et == ETHERTYPE_FCOE) fcoe_receive(i, buf, (size_t)n);
			}
		}
	}
}
