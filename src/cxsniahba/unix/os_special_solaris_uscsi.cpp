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

#include "solaris_interfaces.h"

#ifdef CXSNIAHBA_SUN_INTERFACES
namespace {
int realCommand(int fd, const unsigned char *cdb, unsigned int cdbLength, unsigned char *data,
                unsigned int dataLength, int timeoutSeconds) {
    unsigned char block[16] = {};
    if (cdbLength > sizeof block) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(block, cdb, cdbLength);
    struct uscsi_cmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.uscsi_flags = USCSI_READ;
    cmd.uscsi_timeout = static_cast<short>(timeoutSeconds);
    cmd.uscsi_cdb = reinterpret_cast<char *>(block);
    cmd.uscsi_cdblen = static_cast<unsigned char>(cdbLength);
    cmd.uscsi_bufaddr = reinterpret_cast<char *>(data);
    cmd.uscsi_buflen = dataLength;
    cmd.uscsi_rqbuf = nullptr;
    cmd.uscsi_rqlen = 0;
    return ioctl(fd, USCSICMD, &cmd) < 0 ? -1 : 0;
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
