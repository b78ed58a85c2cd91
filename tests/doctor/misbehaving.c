/* A vendor library that misbehaves in one way, chosen when it is compiled:
 *   CXS_CRASH     its LoadLibrary entry dereferences a null pointer
 *   CXS_EXIT      its LoadLibrary entry ends the process with status 3
 *   CXS_HANG      its LoadLibrary entry never returns
 *   CXS_CALLBACK  its HBA_RegisterLibrary calls the common layer's
 *                 HBA_GetNumberOfAdapters
 *   CXS_WHOAMI    it behaves, and tells who loaded it: its version is the
 *                 effective user id + 1, and its adapters are named after
 *                 the open descriptors ("fd N")
 *   CXS_MARKS     its initialiser creates the file "<its path>.ran" */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "snia/hbaapi.h"

static HBA_UINT32 version(void) {
#ifdef CXS_WHOAMI
    return (HBA_UINT32)geteuid() + 1;
#else
    return 1;
#endif
}

static int openFds[64];
static HBA_UINT32 count(void) {
    HBA_UINT32 n = 0;
    for (int fd = 0; fd < 1024 && n < 64; ++fd)
        if (fcntl(fd, F_GETFD) != -1) openFds[n++] = fd;
    return n;
}

static HBA_STATUS name(HBA_UINT32 i, char *out) {
    snprintf(out, 256, "fd %d", i < 64 ? openFds[i] : -1);
    return HBA_STATUS_OK;
}

static HBA_STATUS load(void) {
#ifdef CXS_CRASH
    volatile int *nowhere = NULL;
    if (*nowhere != 0) return HBA_STATUS_ERROR;
#elif defined(CXS_EXIT)
    _exit(3);
#elif defined(CXS_HANG)
    for (;;) pause();
#endif
    return HBA_STATUS_OK;
}

#ifdef CXS_CALLBACK
HBA_UINT32 HBA_GetNumberOfAdapters(void);
#endif

#ifdef CXS_MARKS
__attribute__((constructor)) static void marks(void) {
    Dl_info self;
    if (dladdr((void *)marks, &self) == 0 || self.dli_fname == NULL) return;
    char path[4096];
    snprintf(path, sizeof path, "%s.ran", self.dli_fname);
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}
#endif

HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *e) {
#ifdef CXS_CALLBACK
    HBA_GetNumberOfAdapters();
#endif
    memset(e, 0, sizeof *e);
    e->GetVersionHandler = version;
    e->LoadLibraryHandler = load;
    e->GetNumberOfAdaptersHandler = count;
    e->GetAdapterNameHandler = name;
    return HBA_STATUS_OK;
}
