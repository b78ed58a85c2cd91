// Solaris form of the pass-through commands, written against the device
// seam so that it runs with a fake device on any host.
#include <cerrno>
#include <cstring>

#include "os_special.h"
#include "snia_util_trace.h"
#include "wire_bytes.h"

namespace {

enum : unsigned int {
    kInquiryOpcode = 0x12,
    kReadCapacityOpcode = 0x25,
    kInquiryCdbLength = 6,
    kReadCapacityCdbLength = 10,
    kCdbRoom = 16,
    kDataLength = 48,  // the INQUIRY allocation length and both data buffers
};

const char *errorTextOf(const ScsiDeviceSeam &dev, int err) {
    const char *text = dev.errorText != nullptr ? dev.errorText(err) : nullptr;
    return text != nullptr ? text : "unknown error";
}

// An INQUIRY text field runs to the next zero byte, but never past the data
// actually received.
void traceInquiryField(const char *name, const unsigned char *data, unsigned int offset) {
    const char *text = reinterpret_cast<const char *>(data + offset);
    const int length = static_cast<int>(strnlen(text, kDataLength - offset));
    dpout(6, "\t%s: %.*s\n", name, length, text);
}

// Opens the device; -1 with the error number in *err on failure.
int openDevice(const ScsiDeviceSeam &dev, const char *path, int *err) {
    errno = 0;
    const int fd = dev.open != nullptr ? dev.open(path) : -1;
    if (fd < 0) *err = errno != 0 ? errno : ENODEV;
    return fd;
}

// Issues one data-in command; false with the error number in *err.
bool issue(const ScsiDeviceSeam &dev, int fd, const unsigned char *cdb, unsigned int cdbLength, unsigned char *data,
           int *err) {
    errno = 0;
    if (dev.command != nullptr && dev.command(fd, cdb, cdbLength, data, kDataLength, process.uscsi_timeout) == 0)
        return true;
    *err = errno != 0 ? errno : EIO;
    return false;
}

void closeDevice(const ScsiDeviceSeam &dev, int fd) {
    if (dev.close != nullptr) dev.close(fd);
}

}  // namespace

// The command blocks and the data buffer are small fixed arrays on the
// stack, so the out-of-memory ending cannot arise. The answer is received
// into our own cleared buffer and copied out only on success, so a failed
// command leaves the caller's buffer as it was.
int PassThruInquirySolaris(const ScsiDeviceSeam &dev, const char *path, unsigned char *response, unsigned int evpd,
                           unsigned int pageCode) {
    if (path == nullptr || response == nullptr) return -1;
    int err = 0;
    const int fd = openDevice(dev, path, &err);
    if (fd < 0) {
        dpout(6, "%s: %s open failed(%s)\n", "PassThruInquiry", path, errorTextOf(dev, err));
        return -1;
    }
    unsigned char cdb[kCdbRoom] = {};
    cdb[0] = kInquiryOpcode;
    cdb[1] = static_cast<unsigned char>(evpd & 0x1F);
    cdb[2] = evpd != 0 ? static_cast<unsigned char>(pageCode) : 0;
    cdb[3] = 0;
    cdb[4] = kDataLength;
    cdb[5] = 0;
    unsigned char data[kDataLength] = {};
    if (!issue(dev, fd, cdb, kInquiryCdbLength, data, &err)) {
        dpout(6, "%s: inquiry ioctl to %s failed(%s)\n", "PassThruInquiry", path, errorTextOf(dev, err));
        closeDevice(dev, fd);
        return -1;
    }
    std::memcpy(response, data, kDataLength);
    if (evpd == 0) {
        dpout(6, "\n");
        traceInquiryField("Vendor ID", data, 8);
        traceInquiryField("Product ID", data, 16);
        traceInquiryField("Revision", data, 32);
        traceInquiryField("Serial No.", data, 36);
    }
    closeDevice(dev, fd);
    return 0;
}

int read_capacitySolaris(const ScsiDeviceSeam &dev, const char *path, uint32_t *blocks, uint32_t *blockLength) {
    if (path == nullptr) return 0;
    // Nowhere to put the answer: nothing is sent.
    if (blocks == nullptr || blockLength == nullptr) return 1;
    int err = 0;
    const int fd = openDevice(dev, path, &err);
    if (fd < 0) {
        dpout(2, "%s ioctl open failed(%s)\n", path, errorTextOf(dev, err));
        return 1;
    }
    unsigned char cdb[kCdbRoom] = {};
    cdb[0] = kReadCapacityOpcode;
    unsigned char data[kDataLength] = {};
    if (!issue(dev, fd, cdb, kReadCapacityCdbLength, data, &err)) {
        dpout(2, "%s read capacity ioctl failed(%s)\n", path, errorTextOf(dev, err));
        closeDevice(dev, fd);
        return 1;
    }
    // A last block of 0xFFFFFFFF (a disk too large for this command) wraps
    // to 0 blocks in the 32-bit output.
    *blocks = getBe32(data) + 1;
    *blockLength = getBe32(data + 4);
    // Printed unsigned: a disk of 2^31 blocks or more must not trace a
    // negative count; smaller counts read the same either way.
    dpout(2, "\tCapacity Blocks %u, Bytes per Block %u.\n", *blocks, *blockLength);
    closeDevice(dev, fd);
    return 0;
}
