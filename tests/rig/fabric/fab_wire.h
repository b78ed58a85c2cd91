/* Big-endian field access for FC, FIP and CT bytes: the only code that turns
 * wire bytes into integers and back. */
#ifndef FAB_WIRE_H
#define FAB_WIRE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

static inline uint16_t fab_get16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }
static inline uint32_t fab_get24(const uint8_t *p) { return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2]; }
static inline uint32_t fab_get32(const uint8_t *p)
{
	return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
static inline uint64_t fab_get64(const uint8_t *p) { return ((uint64_t)fab_get32(p) << 32) | fab_get32(p + 4); }

static inline void fab_put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)(v >> 8); p[1] = (uint8_t)v; }
static inline void fab_put24(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)(v >> 16); p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)v;
}
static inline void fab_put32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)(v >> 24); p[1] = (uint8_t)(v >> 16); p[2] = (uint8_t)(v >> 8); p[3] = (uint8_t)v;
}
static inline void fab_put64(uint8_t *p, uint64_t v)
{
	fab_put32(p, (uint32_t)(v >> 32));
	fab_put32(p + 4, (uint32_t)v);
}

/* A bounded buffer written front to back: fab_out_room hands out n zeroed
 * bytes, or null once something did not fit (and from then on). */
struct fab_out {
	uint8_t *p;
	size_t cap, len;
	int overflow;
};

static inline uint8_t *fab_out_room(struct fab_out *o, size_t n)
{
	if (o->overflow || n > o->cap - o->len) {
		o->overflow = 1;
		return NULL;
	}
	uint8_t *r = o->p + o->len;
	memset(r, 0, n);
	o->len += n;
	return r;
}

static inline void fab_out_put32(struct fab_out *o, uint32_t v)
{
	uint8_t *p = fab_out_room(o, 4);
	if (p) fab_put32(p, v);
}

static inline void fab_out_put64(struct fab_out *o, uint64_t v)
{
	uint8_t *p = fab_out_room(o, 8);
	if (p) fab_put64(p, v);
}

#endif
