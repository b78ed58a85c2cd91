// The floor of the rig's benchmark: the SCSI commands a walk sends for one
// remote port, sent bare through SG_IO with nothing else around them.
//
//   rig_sgfloor ROUNDS SG_NODE_OF_LUN0 SG_NODE...
//
// One round: INQUIRY and REPORT LUNS to the first node, then per node a
// standard INQUIRY, VPD pages 0x83 and 0x80 and READ CAPACITY(10). Prints
// "floor ns per round: MEDIAN (min MIN, ROUNDS rounds, K commands per round)".
// Exits 1 when a command fails.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Command {
    unsigned char cdb[12];
    unsigned char cdbLength;
    unsigned int replyLength;
};

const Command kInquiry = {{0x12, 0, 0, 0, 0xFF, 0}, 6, 255};
const Command kVpd83 = {{0x12, 1, 0x83, 0, 0xFF, 0}, 6, 255};
const Command kVpd80 = {{0x12, 1, 0x80, 0, 0xFF, 0}, 6, 255};
const Command kReadCapacity = {{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 8};
const Command kReportLuns = {{0xA0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, 12, 1024};

bool send(int fd, const Command &c) {
    unsigned char reply[1024];
    unsigned char sense[32];
    unsigned char cdb[12];
    memcpy(cdb, c.cdb, sizeof cdb);
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = c.cdbLength;
    io.cmdp = cdb;
    io.dxfer_len = c.replyLength;
    io.dxferp = reply;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 20000;
    return ioctl(fd, SG_IO, &io) == 0 && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: rig_sgfloor ROUNDS SG_NODE_OF_LUN0 SG_NODE...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    std::vector<int> fds;
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            perror(argv[i]);
            return 1;
        }
        fds.push_back(fd);
    }
    std::vector<long long> times;
    unsigned int perRound = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        unsigned int sent = 0;
        bool fine = send(fds[0], kInquiry) && send(fds[0], kReportLuns);
        sent += 2;
        for (int fd : fds) {
            for (const Command *c : {&kInquiry, &kVpd83, &kVpd80, &kReadCapacity}) {
                fine = fine && send(fd, *c);
                ++sent;
            }
        }
        auto end = std::chrono::steady_clock::now();
        if (!fine) {
            fprintf(stderr, "rig_sgfloor: a command failed in round %d\n", r);
            return 1;
        }
        perRound = sent;
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    if (times.empty()) return 2;
    std::sort(times.begin(), times.end());
    printf("floor ns per round: %lld (min %lld, %d rounds, %u commands per round)\n", times[times.size() / 2],
           times[0], rounds, perRound);
    for (int fd : fds) close(fd);
    return 0;
}
