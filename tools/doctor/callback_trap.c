/* Loaded by the doctor's loading child (globally, before the vendor library)
 * in place of the common layer: the doctor does not export the common
 * layer's functions, so a vendor library that calls one of them lands here,
 * and the doctor reports the call instead of running it. */
#include <string.h>
#include <unistd.h>

/* The descriptor the child answers on; set by the child after loading this. */
int cxsDoctorTrapFd = -1;

static void trapped(const char *name) {
    if (cxsDoctorTrapFd >= 0) {
        const char head[] = "callback ";
        ssize_t ignored = write(cxsDoctorTrapFd, head, sizeof head - 1);
        ignored = write(cxsDoctorTrapFd, name, strlen(name));
        ignored = write(cxsDoctorTrapFd, "\n", 1);
        (void)ignored;
    }
    _exit(86);
}

/* Never returns, so the arguments a caller passes do not matter. */
#define TRAP(name) \
    void name(void); \
    void name(void) { trapped(#name); }

TRAP(HBA_GetVersion)
TRAP(HBA_LoadLibrary)
TRAP(HBA_FreeLibrary)
TRAP(HBA_GetNumberOfAdapters)
TRAP(HBA_GetAdapterName)
TRAP(HBA_OpenAdapter)
TRAP(HBA_CloseAdapter)
TRAP(HBA_GetAdapterAttributes)
TRAP(HBA_GetAdapterPortAttributes)
TRAP(HBA_GetPortStatistics)
TRAP(HBA_GetDiscoveredPortAttributes)
TRAP(HBA_GetPortAttributesByWWN)
TRAP(HBA_SendCTPassThru)
TRAP(HBA_RefreshInformation)
TRAP(HBA_ResetStatistics)
TRAP(HBA_GetFcpTargetMapping)
TRAP(HBA_GetFcpPersistentBinding)
TRAP(HBA_GetEventBuffer)
TRAP(HBA_SetRNIDMgmtInfo)
TRAP(HBA_GetRNIDMgmtInfo)
TRAP(HBA_SendRNID)
TRAP(HBA_SendScsiInquiry)
TRAP(HBA_SendReportLUNs)
TRAP(HBA_SendReadCapacity)
TRAP(getUNumFromString)
TRAP(testLibrary)
