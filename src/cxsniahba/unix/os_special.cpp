// Host inventory records and the pass-through commands in the build's form.
#include "os_special.h"

VolumeInfo *(*hostInfoVolumeSourceForTest)() = nullptr;

namespace {
// Lists are deleted one element at a time: each element is unlinked before
// it is deleted, so its destructor has nothing further to delete and a long
// list costs no stack.
template <typename T>
void deleteChain(T *head) {
    while (head != nullptr) {
        T *after = head->next;
        head->next = nullptr;
        delete head;
        head = after;
    }
}
}  // namespace

VolumeInfo::VolumeInfo() : next(nullptr), physDrvList{}, accessPath{}, volOSName{}, volLabel{}, fsName{} {}

VolumeInfo::~VolumeInfo() { deleteChain(next); }

RawDiskInfo::RawDiskInfo()
    : next(nullptr),
      devIdSerial{},
      vendor{},
      product{},
      revision{},
      vendorSerial{},
      unitSerial{},
      blocks(0),
      blockLength(0),
      osDeviceName{},
      physicalPath{},
      scsiAddress{} {}

RawDiskInfo::~RawDiskInfo() { deleteChain(next); }

HostInfo::HostInfo() : volumes(nullptr), rawDisks(nullptr) {}

HostInfo::~HostInfo() {
    deleteChain(volumes);
    deleteChain(rawDisks);
}

// Neither platform form takes a volume inventory; only the test seam gives one.
VolumeInfo *HostInfo::GetAllVolInfo(int refresh) {
    if (refresh != 0 || volumes == nullptr) {
        deleteChain(volumes);
        volumes = hostInfoVolumeSourceForTest != nullptr ? hostInfoVolumeSourceForTest() : nullptr;
    }
    return volumes;
}

RawDiskInfo *HostInfo::GetRawDiskDeviceInfo(int refresh) {
    (void)refresh;
    return nullptr;
}

const ScsiDeviceSeam *passThroughDeviceForTest = nullptr;

int PassThruInquiry(const char *path, unsigned char *response, unsigned int evpd, unsigned int pageCode) {
    if (passThroughDeviceForTest != nullptr)
        return PassThruInquirySolaris(*passThroughDeviceForTest, path, response, evpd, pageCode);
#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
    return PassThruInquirySolaris(*solarisDeviceSeam(), path, response, evpd, pageCode);
#else
    return PassThruInquiryLinux(path, response, evpd, pageCode);
#endif
}

int read_capacity(const char *path, uint32_t *blocks, uint32_t *blockLength) {
    if (passThroughDeviceForTest != nullptr)
        return read_capacitySolaris(*passThroughDeviceForTest, path, blocks, blockLength);
#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
    return read_capacitySolaris(*solarisDeviceSeam(), path, blocks, blockLength);
#else
    return read_capacityLinux(path, blocks, blockLength);
#endif
}
