/* pcap writer: the classic format, written in the host's byte order as the
 * magic number tells readers. */
#include "fab_pcap.h"

#define PCAP_MAGIC 0xa1b2c3d4u
#define LINKTYPE_ETHERNET 1
#define SNAPLEN 65535u

FILE *fab_pcap_open(const char *path)
{
	FILE *f = fopen(path, "wb");
	if (!f) return NULL;
	struct {
		uint32_t magic;
		uint16_t major, minor;
		int32_t zone;
		uint32_t sigfigs, snaplen, linktype;
	} h = {PCAP_MAGIC, 2, 4, 0, 0, SNAPLEN, LINKTYPE_ETHERNET};
	if (fwrite(&h, sizeof(h), 1, f) != 1) {
		fclose(f);
		return NULL;
	}
	fflush(f);
	return f;
}

void fab_pcap_write(FILE *f, const uint8_t *frame, size_t len, uint64_t usec)
{
	if (!f) return;
	if (len > SNAPLEN) len = SNAPLEN;
	uint32_t rec[4] = {(uint32_t)(usec / 1000000), (uint32_t)(usec % 1000000), (uint32_t)len, (uint32_t)len};
	fwrite(rec, sizeof(rec), 1, f);
	fwrite(frame, 1, len, f);
	fflush(f);
}
