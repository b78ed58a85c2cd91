// The mount table as /proc/self/mountinfo gives it, and the mount that holds
// a path: who decides what a file on it holds is a question of its mount.
#ifndef CXS_DOCTOR_MOUNTS_H
#define CXS_DOCTOR_MOUNTS_H

#include <string>
#include <vector>

namespace doctor {

struct Mount {
    std::string device;      // "major:minor"
    std::string root;        // the folder of its file system that is mounted ("/" unless a bind mount)
    std::string mountPoint;  // where it is mounted
    std::string type;        // file system type, e.g. "ext4", "fuse.sshfs", "nfs4"
    std::string source;      // e.g. "/dev/sda1", "server:/export", "/dev/loop0"
};

// Every well-formed line of a mountinfo text, in order (octal escapes such as
// \040 decoded); other lines are passed over.
std::vector<Mount> parseMountInfo(const std::string &text);

// The mount that holds the absolute path: the last one mounted on the
// longest mount point that is path or one of its folders; null when none.
const Mount *mountOf(const std::vector<Mount> &mounts, const std::string &path);

// Where the folder a bind mount shows can be found outside it: another mount
// of the same file system whose root holds the bind mount's root. Empty when
// there is none.
std::string bindSource(const std::vector<Mount> &mounts, const Mount &bind);

}  // namespace doctor

#endif
