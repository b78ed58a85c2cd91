// Host platform layer: host volume and raw disk inventory and the SCSI
// pass-through commands to host devices, in the build's platform form.
#ifndef CXSNIAHBA_OS_SPECIAL_H
#define CXSNIAHBA_OS_SPECIAL_H

#include <cstdint>

#include "process_state.h"

class VolumeInfo {
public:
    VolumeInfo();
    ~VolumeInfo();  // deletes the rest of the list after it
    VolumeInfo *next;
    char physDrvList[1024];
    char accessPath[256];
    char volOSName[64];
    char volLabel[64];
    char fsName[64];  // as wide as the label and OS name: file-system type names are short
    const char *getPhysDrvList() const { return physDrvList; }
    const char *getAccessPath() const { return accessPath; }
    const char *getVolOSName() const { return volOSName; }
    const char *getVolLabel() const { return volLabel; }
    const char *getFSName() const { return fsName; }
};

class RawDiskInfo {
public:
    RawDiskInfo();
    ~RawDiskInfo();  // deletes the rest of the list after it
    RawDiskInfo *next;
    char devIdSerial[256];
    char vendor[9];
    char product[17];
    char revision[5];
    char vendorSerial[13];
    char unitSerial[256];
    uint32_t blocks;
    uint32_t blockLength;
    char osDeviceName[256];
    char physicalPath[256];
    struct {
        uint32_t length;
        uint8_t portNumber, pathId, targetId, lun;
    } scsiAddress;
};

class HostInfo {
public:
    HostInfo();
    ~HostInfo();  // deletes both lists
    // Head of the volume list, owned by this object; null when the host has
    // none (always, outside tests). refresh non-zero rebuilds the list.
    VolumeInfo *GetAllVolInfo(int refresh);
    // Always null: no raw disk inventory is taken on either platform.
    RawDiskInfo *GetRawDiskDeviceInfo(int refresh);

    VolumeInfo *volumes;
    RawDiskInfo *rawDisks;
};

// The inventory in use is process.g_pHostInfo, the timeout of every
// pass-through command process.uscsi_timeout (process_state.h).

// Test seam: when set, GetAllVolInfo takes the list this returns (the
// HostInfo owns it from then on) instead of the platform's empty inventory.
extern VolumeInfo *(*hostInfoVolumeSourceForTest)();

// response must hold at least 48 bytes. 0 success, -1 failure.
int PassThruInquiry(const char *path, unsigned char *response, unsigned int evpd, unsigned int pageCode);
// 0 success, 1 device not opened or command failed, -1 out of memory.
int read_capacity(const char *path, uint32_t *blocks, uint32_t *blockLength);

// ---- both forms, compiled on every platform ----

int PassThruInquiryLinux(const char *path, unsigned char *response, unsigned int evpd, unsigned int pageCode);
int read_capacityLinux(const char *path, uint32_t *blocks, uint32_t *blockLength);

// The device seam of the Solaris form; the real side uses open(2) with
// O_RDONLY|O_NDELAY and the USCSICMD request, tests install a fake.
struct ScsiDeviceSeam {
    int (*open)(const char *path);  // descriptor, or -1 with errno set
    // Data-in command: 0 on success, -1 with errno set.
    int (*command)(int fd, const unsigned char *cdb, unsigned int cdbLength, unsigned char *data,
                   unsigned int dataLength, int timeoutSeconds);
    void (*close)(int fd);
    const char *(*errorText)(int err);
};
int PassThruInquirySolaris(const ScsiDeviceSeam &dev, const char *path, unsigned char *response, unsigned int evpd,
                           unsigned int pageCode);
int read_capacitySolaris(const ScsiDeviceSeam &dev, const char *path, uint32_t *blocks, uint32_t *blockLength);
// The real device seam: USCSICMD on Solaris; elsewhere open and close are
// real and every command fails with ENOTTY. Never null.
const ScsiDeviceSeam *solarisDeviceSeam();

// Test seam, never exported: when set, PassThruInquiry and read_capacity
// send their commands to this device in either build form (the commands of
// the seam-based form above); null, as at load, keeps the build's own form.
extern const ScsiDeviceSeam *passThroughDeviceForTest;

#endif
