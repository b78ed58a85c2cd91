// Linux form of the pass-through commands: nothing is sent, outputs stay as
// they were, nothing is traced.
#include "os_special.h"

int PassThruInquiryLinux(const char *path, unsigned char *response, unsigned int evpd, unsigned int pageCode) {
    (void)path;
    (void)response;
    (void)evpd;
    (void)pageCode;
    return -1;
}

int read_capacityLinux(const char *path, uint32_t *blocks, uint32_t *blockLength) {
    (void)path;
    (void)blocks;
    (void)blockLength;
    return 1;
}
