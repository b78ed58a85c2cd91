// Wire bytes: the only place where bytes received from the fabric, a SCSI
// device or a vendor library become integers, and where integers become
// bytes to send. Every other module calls these instead of shifting or
// copying bytes itself.
//
// getBeN/putBeN read and write N-bit big-endian fields (CT IUs, SCSI
// replies and command blocks): the same bytes on every host.
// getHostN/putHostN keep bytes as stored and read them in the host's own
// order: for values handed on unchanged (an 8-byte FC LUN) and for the
// traces that show such a value as host words.
// None of them checks a bound: the caller holds at least N/8 bytes at p.
#ifndef CXSNIAHBA_WIRE_BYTES_H
#define CXSNIAHBA_WIRE_BYTES_H

#include <cstdint>
#include <cstring>

inline uint16_t getBe16(const unsigned char *p) {
    return static_cast<uint16_t>((static_cast<uint16_t>(p[0]) << 8) | p[1]);
}
inline uint32_t getBe24(const unsigned char *p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
inline uint32_t getBe32(const unsigned char *p) { return (static_cast<uint32_t>(p[0]) << 24) | getBe24(p + 1); }
inline uint64_t getBe64(const unsigned char *p) { return (static_cast<uint64_t>(getBe32(p)) << 32) | getBe32(p + 4); }

inline void putBe16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void putBe24(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 16);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v);
}
inline void putBe32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    putBe24(p + 1, v);
}
inline void putBe64(unsigned char *p, uint64_t v) {
    putBe32(p, static_cast<uint32_t>(v >> 32));
    putBe32(p + 4, static_cast<uint32_t>(v));
}

inline uint32_t getHost32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint64_t getHost64(const void *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void putHost32(void *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void putHost64(void *p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

#endif
