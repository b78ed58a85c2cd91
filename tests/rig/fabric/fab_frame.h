/* FCoE frames the fabric makes itself: Ethernet header, FCoE header with
 * the start-of-frame code, FC header, payload with its fill bytes, CRC and
 * end-of-frame code. */
#ifndef FAB_FRAME_H
#define FAB_FRAME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FAB_ETHERTYPE_FIP 0x8914
#define FAB_ETHERTYPE_FCOE 0x8906
#define FAB_ETH_HDR 14
#define FAB_FCOE_HDR 14
#define FAB_FC_HDR 24
#define FAB_FCOE_TRAILER 8

struct fab_fc_header {
	uint8_t r_ctl, type;
	uint32_t did, sid, f_ctl; /* 24 bits each; the fill-byte count is added */
	uint16_t ox_id, rx_id;
};

/* FC CRC-32 of n bytes. */
uint32_t fab_fc_crc(const uint8_t *p, size_t n);

/* Builds the whole Ethernet frame into out; its length, or 0 when it would
 * not fit cap bytes. */
size_t fab_fcoe_build(uint8_t *out, size_t cap, const uint8_t dst_mac[6], const uint8_t src_mac[6],
		      const struct fab_fc_header *h, const uint8_t *payload, size_t len);

#ifdef __cplusplus
}
#endif
#endif
