/* A pcap file of Ethernet frames (link type 1): FCoE frames as they crossed
 * the fabric's links, which Wireshark's FCoE, FC and FC-CT dissectors read. */
#ifndef FAB_PCAP_H
#define FAB_PCAP_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens (truncates) path and writes the file header; null on failure. */
FILE *fab_pcap_open(const char *path);

/* Appends one frame with the given time and flushes, so the file is whole
 * whenever the fabric is stopped. */
void fab_pcap_write(FILE *f, const uint8_t *frame, size_t len, uint64_t usec);

#ifdef __cplusplus
}
#endif
#endif
