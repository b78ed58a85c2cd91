// The real device seam of the Solaris form. On Solaris commands go through
// the user SCSI command request; on other hosts the device is really opened
// and closed but no command can be carried, so every command fails with
// ENOTTY.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "os_special.h"

#ifdef __sun
#include <stropts.h>
#include <sys/types.h>

namespace {
// The user SCSI command record and request as the Solaris kernel expects
// them (declared here rather than taken from a system header).
struct UserScsiCommand {
    int flags;
    short status;
    short timeout;
    char *cdb;
    char *bufaddr;
    size_t buflen;
    size_t resid;
    unsigned char cdblen;
    unsigned char rqlen;
    unsigned char rqstatus;
    unsigned char rqresid;
    char *rqbuf;
    unsigned long pathInstance;  // kernel-private; zero
};
const int kUserScsiRead = 0x00008;  // data moves from the device
const int kUserScsiIoc = 0x04 << 8;
const int kUserScsiCommandRequest = kUserScsiIoc | 201;

int realCommand(int fd, const unsigned char *cdb, unsigned int cdbLength, unsigned char *data,
                unsigned int dataLength, int timeoutSeconds) {
    unsigned char block[16] = {};
    if (cdbLength > sizeof block) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(block, cdb, cdbLength);
    UserScsiCommand cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.flags = kUserScsiRead;
    cmd.timeout = static_cast<short>(timeoutSeconds);
    cmd.cdb = reinterpret_cast<char *>(block);
    cmd.cdblen = static_cast<unsigned char>(cdbLength);
    cmd.bufaddr = reinterpret_cast<char *>(data);
    cmd.buflen = dataLength;
    cmd.rqbuf = nullptr;
    cmd.rqlen = 0;
    return ioctl(fd, kUserScsiCommandRequest, &cmd) < 0 ? -1 : 0;
}
}  // namespace
#else
namespace {
int realCommand(int, const unsigned char *, unsigned int, unsigned char *, unsigned int, int) {
    errno = ENOTTY;
    return -1;
}
}  // namespace
#endif

namespace {
int realOpen(const char *path) { return open(path, O_RDONLY | O_NDELAY); }
void realClose(int fd) { close(fd); }
// Called under the native call lock only.
const char *realErrorText(int err) { return strerror(err); }

const ScsiDeviceSeam kRealDevice = {realOpen, realCommand, realClose, realErrorText};
}  // namespace

const ScsiDeviceSeam *solarisDeviceSeam() { return &kRealDevice; }
