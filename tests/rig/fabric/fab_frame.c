/*
 * Lays out a complete FCoE frame in the caller's buffer and seals it with a checksum. The builder
 * fills the headers, copies and pads the payload, and only then runs the CRC over the FC header
 * and padded payload, so any change to those bytes must come before that step. Nothing is kept
 * between calls.
 */
#include "fab_frame.h"

#include <string.h>

#include "fab_wire.h"

#define SOF_I3 0x2e
#define EOF_T 0x42

uint32_t fab_fc_crc(const uint8_t *p, size_t n)
{
	/* reflected, polynomial 0xEDB88320 */
	uint32_t c = 0xffffffffu;
	while (n--) {
		c ^= *p++;
		for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
	}
	return ~c;
}

size_t fab_fcoe_build(uint8_t *out, size_t cap, const uint8_t dst_mac[6], const uint8_t src_mac[6],
		      const struct fab_fc_header *h, const uint8_t *payload, size_t len)
{
	/* FC data goes in whole words: len 5 becomes 8, with 3 fill bytes. */
	size_t padded = (len + 3) & ~(size_t)3;
	size_t total = FAB_ETH_HDR + FAB_FCOE_HDR + FAB_FC_HDR + padded + FAB_FCOE_TRAILER;
	/* Testing len by itself catches values so large that the rounding and the sum wrapped. */
	if (len > cap || total > cap) return 0;
	memcpy(out, dst_mac, 6);
	memcpy(out + 6, src_mac, 6);
	fab_put16(out + 12, FAB_ETHERTYPE_FCOE);
	memset(out + FAB_ETH_HDR, 0, FAB_FCOE_HDR);
	out[FAB_ETH_HDR + FAB_FCOE_HDR - 1] = SOF_I3;
	uint8_t *fh = out + FAB_ETH_HDR + FAB_FCOE_HDR;
	memset(fh, 0, FAB_FC_HDR);
	fh[0] = h->r_ctl;
	fab_put24(fh + 1, h->did);
	fab_put24(fh + 5, h->sid);
	fh[8] = h->type;
	/* The low two bits of F_CTL carry the fill count, so the caller's are cleared first. */
	fab_put24(fh + 9, (h->f_ctl & ~3u) | (uint32_t)(padded - len));
	fab_put16(fh + 16, h->ox_id);
	fab_put16(fh + 18, h->rx_id);
	memmove(fh + FAB_FC_HDR, payload, len);
	memset(fh + FAB_FC_HDR + len, 0, padded - len);
	size_t fl = FAB_FC_HDR + padded;
	uint32_t crc = fab_fc_crc(fh, fl);
	uint8_t *t = fh + fl; /* the CRC goes little-endian */
	t[0] = (uint8_t)crc, t[1] = (uint8_t)(crc >> 8), t[2] = (uint8_t)(crc >> 16), t[3] = (uint8_t)(crc >> 24);
	t[4] = EOF_T, t[5] = t[6] = t[7] = 0;
	return total;
}
