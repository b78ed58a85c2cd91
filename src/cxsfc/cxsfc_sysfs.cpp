/*
 * Turns the kernel's FC class folders into sorted lists of adapters, remote ports and SCSI
 * devices. Hosts are grouped into adapters by the PCI device above them; a host number then
 * selects its remote ports, and a remote port's resolved folder leads to its targets and LUNs. No
 * state is kept between calls, so each list is a snapshot that may be out of date as soon as it is
 * returned. A folder that is missing or cannot be opened gives an empty list, not an error.
 */
#include "cxsfc_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace cxsfc {

// On failure text is left empty, never half filled. A file longer than max is cut at max bytes and
// still counts as success.
bool readAttribute(const std::string &path, std::string *text, size_t max) {
    text->clear();
    // Non-blocking and regular files only: a fixture tree must not hang us on
    // a FIFO or feed us a device.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // Checks the descriptor already opened, not the path, so the file examined is the very one
    // that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string buf(max, '\0');
    size_t got = 0;
    bool ok = true;
    // One read may return less than asked for, so this goes on until end of file or a full buffer.
    // A signal only repeats the read; any other error discards what was already collected.
    while (got < max) {
        const ssize_t n = read(fd, &buf[got], max - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (!ok) return false;
    buf.resize(got);
    *text = std::move(buf);
    return true;
}

// Drops the success flag: an unreadable file and an empty one look alike to the caller.
std::string attribute(const std::string &path) {
    std::string text;
    readAttribute(path, &text);
    return text;
}

// readdir gives no useful order, so the names are sorted as text to make results repeatable. Text
// order puts host10 before host2, which is why the callers sort again by number. Names past
// kListingMax are left out.
std::vector<std::string> listFolder(const std::string &path) {
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (names.size() < kListingMax) {
        errno = 0;
        const dirent *e = readdir(dir);
        if (e == nullptr) break;
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// stat follows symbolic links, which class entries usually are, so a link whose target has gone
// counts as no folder.
bool isFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string resolved(const std::string &path) {
    // With a null buffer realpath allocates the result, which must be freed here after it is
    // copied.
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out = real;
    free(real);
    return out;
}

bool readWwn(const std::string &path, HBA_WWN *wwn) {
    std::string text;
    if (!readAttribute(path, &text)) {
        *wwn = HBA_WWN{};
        return false;
    }
    return parseWwn(text, wwn);
}

namespace {

// "DDDD:BB:DD.F" with a hexadecimal domain of 4 to 8 digits.
bool isPciFunction(const std::string &name, std::string *device, unsigned *function) {
    // In 0000:3b:00.1 the first colon is at c1 = 4 and the length is 4 + 8 = 12; the second colon
    // is at 7, the dot at 10 and the function digit at 11. A name without a colon gives npos,
    // which the upper bound rejects.
    const size_t c1 = name.find(':');
    if (c1 < 4 || c1 > 8 || name.size() != c1 + 8) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
        if (i == c1 || i == c1 + 3) {
            if (ch != ':') return false;
        } else if (i == c1 + 6) {
            if (ch != '.') return false;
        } else if (!hex) {
            return false;
        }
    }
    // The loop accepted any hex digit here, but a PCI device has functions 0 to 7 only. The
    // outputs are set after this last test, so a refused name leaves them untouched.
    const char f = name[c1 + 7];
    if (f < '0' || f > '7') return false;
    *device = name.substr(0, c1 + 6);
    *function = static_cast<unsigned>(f - '0');
    return true;
}

// The nearest PCI function above a host's device folder.
bool pciAbove(const std::string &sysRoot, const std::string &hostDevice, std::string *folder, std::string *device,
              unsigned *function) {
    std::string p = hostDevice;
    // Cuts one component per round and tests what remains. From
    // .../0000:00:02.0/0000:3b:00.1/host5 the first cut ends in 0000:3b:00.1, so the adapter is
    // found before the bridge above it. The walk stops at the root of the tree.
    while (p.size() > sysRoot.size()) {
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos || slash < sysRoot.size()) break;
        p.resize(slash);
        const std::string component = p.substr(p.rfind('/') + 1);
        if (isPciFunction(component, device, function)) {
            *folder = p;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<Adapter> listAdapters(const Roots &roots) {
    // The root is resolved as well, because pciAbove compares its length with resolved host paths;
    // a root reached through a link would not match them.
    const std::string sysRoot = resolved(roots.sys);
    struct Found {
        HostPort port;
        std::string pciDevice, pciFolder;
        unsigned function = 0;
    };
    std::vector<Found> hosts;
    for (const std::string &name : listFolder(roots.sys + "/class/fc_host")) {
        Found f;
        if (!parseHostName(name, &f.port.hostNo)) continue;
        f.port.fcHost = roots.sys + "/class/fc_host/" + name;
        f.port.scsiHost = roots.sys + "/class/scsi_host/" + name;
        // .../hostN/fc_host/hostN: the host's device folder is two up.
        std::string classFolder = resolved(f.port.fcHost);
        if (classFolder.empty() || sysRoot.empty()) continue;
        readWwn(f.port.fcHost + "/port_name", &f.port.portWwn);
        const std::string hostDevice = classFolder.substr(0, classFolder.rfind("/fc_host/"));
        // The result may be ignored: when no PCI function is found pciDevice stays empty, and the
        // grouping below takes that as a host on its own.
        pciAbove(sysRoot, hostDevice, &f.pciFolder, &f.pciDevice, &f.function);
        hosts.push_back(f);
    }
    // Sorting by host number first makes the adapters come out in the order of their lowest host.
    std::sort(hosts.begin(), hosts.end(), [](const Found &a, const Found &b) { return a.port.hostNo < b.port.hostNo; });

    std::vector<Adapter> adapters;
    // byDevice holds an index valid in both adapters and members, so these two must grow together.
    std::map<std::string, size_t> byDevice;
    std::vector<std::vector<Found>> members;
    for (const Found &f : hosts) {
        if (!f.pciDevice.empty()) {
            auto it = byDevice.find(f.pciDevice);
            if (it != byDevice.end()) {
                members[it->second].push_back(f);
                continue;
            }
            // Stored before the push, when the size is still the index that the new adapter will
            // get.
            byDevice[f.pciDevice] = adapters.size();
        }
        Adapter a;
        a.name = f.pciDevice.empty() ? "cxsfc-host" + std::to_string(f.port.hostNo) : "cxsfc-pci-" + f.pciDevice;
        adapters.push_back(a);
        members.push_back({f});
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        // Ports follow the PCI function: if host5 is function 1 and host6 function 0, host6 comes
        // first. The stable sort keeps hosts that share a function in host number order.
        std::stable_sort(members[i].begin(), members[i].end(),
                         [](const Found &a, const Found &b) { return a.function < b.function; });
        // front() is valid because each members list was created with one host in it.
        adapters[i].pciFunction = members[i].front().pciFolder;
        for (const Found &f : members[i]) adapters[i].ports.push_back(f.port);
    }
    return adapters;
}

std::vector<RemotePort> listRemotePorts(const Roots &roots, uint32_t hostNo) {
    std::vector<RemotePort> rports;
    const std::string folder = roots.sys + "/class/fc_remote_ports";
    for (const std::string &name : listFolder(folder)) {
        RemotePort r;
        if (!parseRportName(name, &r.id) || r.id.host != hostNo) continue;
        r.name = name;
        r.classDir = folder + "/" + name;
        if (!isFolder(r.classDir)) continue;  // its device has gone
        // A port whose WWN cannot be read stays in the list, with a zero WWN.
        readWwn(r.classDir + "/port_name", &r.portWwn);
        rports.push_back(r);
    }
    // Compares numbers, so rport-5:0-2 comes before rport-5:0-10, which text order would reverse.
    std::sort(rports.begin(), rports.end(), [](const RemotePort &a, const RemotePort &b) {
        return a.id.channel != b.id.channel ? a.id.channel < b.id.channel : a.id.number < b.id.number;
    });
    return rports;
}

namespace {

// The one entry of a device's "scsi_generic" or "block" folder.
std::string onlyEntry(const std::string &folder, bool generic) {
    // Takes the first fitting name in text order; a missing folder gives an empty string.
    for (const std::string &n : listFolder(folder))
        if (generic ? isNumberedName(n, "sg") : isDeviceNodeName(n)) return n;
    return std::string();
}

}  // namespace

std::vector<ScsiDevice> listScsiDevices(const RemotePort &rport) {
    std::vector<ScsiDevice> devices;
    // .../rport-H:C-N/fc_remote_ports/rport-H:C-N: the remote port's device
    // folder, with its SCSI targets, is two up.
    const std::string classFolder = resolved(rport.classDir);
    const size_t cut = classFolder.rfind("/fc_remote_ports/");
    // Also covers a remote port that has gone: its path resolves to an empty string, in which
    // nothing is found.
    if (cut == std::string::npos) return devices;
    const std::string rportDevice = classFolder.substr(0, cut);
    for (const std::string &target : listFolder(rportDevice)) {
        if (target.compare(0, 6, "target") != 0) continue;
        const std::string targetFolder = rportDevice + "/" + target;
        for (const std::string &name : listFolder(targetFolder)) {
            ScsiDevice d;
            // A target folder holds other entries besides devices; only names that parse as an
            // address on this remote port's host are kept.
            if (!parseHctl(name, &d.hctl) || d.hctl.host != rport.id.host) continue;
            const std::string folder = targetFolder + "/" + name;
            if (!isFolder(folder)) continue;
            d.folder = folder;
            // Either name may be empty and the device is still listed; whoever uses the list
            // decides which node it needs.
            d.sg = onlyEntry(folder + "/scsi_generic", true);
            d.block = onlyEntry(folder + "/block", false);
            devices.push_back(d);
        }
    }
    std::sort(devices.begin(), devices.end(), [](const ScsiDevice &a, const ScsiDevice &b) {
        if (a.hctl.channel != b.hctl.channel) return a.hctl.channel < b.hctl.channel;
        if (a.hctl.target != b.hctl.target) return a.hctl.target < b.hctl.target;
        return a.hctl.lun < b.hctl.lun;
    });
    return devices;
}

// Devices without an sg node are passed over even when the LUN matches. The pointer refers into
// the caller's vector, so it is valid only while that vector lives unchanged.
const ScsiDevice *deviceForLun(const std::vector<ScsiDevice> &devices, uint64_t lun) {
    for (const ScsiDevice &d : devices)
        if (!d.sg.empty() && d.hctl.lun == lun) return &d;
    return nullptr;
}

// Prefers LUN 0, else takes the first device with an sg node, which in a list from listScsiDevices
// is the lowest by channel, target and LUN. Null when no device has one.
const ScsiDevice *deviceForReportLuns(const std::vector<ScsiDevice> &devices) {
    if (const ScsiDevice *lun0 = deviceForLun(devices, 0)) return lun0;
    for (const ScsiDevice &d : devices)
        if (!d.sg.empty()) return &d;
    return nullptr;
}

}  // namespace cxsfc
