// Loads libcxsfc.so the way the common layer does (dlopen and
// HBA_RegisterLibrary) and prints what it finds on this machine, one record
// per line, for guest_check.sh to compare with sg3_utils:
//
//   cxsfc_guest_check [LIBRARY]     (default: libcxsfc.so on the loader's path)
//
//   adapter A name=... manufacturer=... model=... serial=... driver=... ports=N node=WWN
//   port A.P wwn=WWN node=WWN fcid=XXXXXX type=N state=N speed=0xN supported=0xN
//        maxframe=N fabric=WWN os=... discovered=N
//   rport A.P.D wwn=WWN node=WWN fcid=XXXXXX type=N state=N classes=0xN fc4=HEX
//   stats A.P status=N tx_frames=N rx_frames=N
//   map A.N os=/dev/.. bus=N target=N lun=N fcid=XXXXXX wwn=WWN fclun=HEX
//   inquiry A.N status=N type=N vendor=... product=... revision=...
//   serial A.N status=N serial=...
//   capacity A.N status=N last=N blocksize=N
//   reportluns A.P.D status=N count=N luns=HEX,HEX,...
//   ct A status=N
//   unknown-lun A.P.D status=N
//   done adapters=N mappings=N failures=N
//
// Exit status 0 when every mapped unit answered INQUIRY, both serial pages
// were asked and READ CAPACITY answered for disks; 1 otherwise; 2 when the
// library cannot be loaded.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "snia/hbaapi.h"

namespace {

std::string hex(const void *data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string wwn(const HBA_WWN &w) { return hex(w.wwn, 8); }

// An ASCII field of a SCSI reply without its trailing blanks.
std::string field(const unsigned char *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && p[i] != 0; ++i) s += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

unsigned be32(const unsigned char *p) {
    return (static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
           (static_cast<unsigned>(p[2]) << 8) | p[3];
}

}  // namespace

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "libcxsfc.so";
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        printf("FAIL load %s: %s\n", path, dlerror());
        return 2;
    }
    auto reg = reinterpret_cast<HBARegisterLibraryFunc>(dlsym(lib, "HBA_RegisterLibrary"));
    HBA_ENTRYPOINTS e;
    memset(&e, 0, sizeof e);
    if (reg == nullptr || reg(&e) != HBA_STATUS_OK || e.GetVersionHandler() != 1) {
        printf("FAIL register\n");
        return 2;
    }
    int failures = 0, mappings = 0;
    e.LoadLibraryHandler();
    const HBA_UINT32 adapters = e.GetNumberOfAdaptersHandler();
    for (HBA_UINT32 a = 0; a < adapters; ++a) {
        char name[256] = {};
        if (e.GetAdapterNameHandler(a, name) != HBA_STATUS_OK) {
            printf("FAIL name %u\n", a);
            ++failures;
            continue;
        }
        const HBA_HANDLE h = e.OpenAdapterHandler(name);
        if (h == 0) {
            printf("FAIL open %s\n", name);
            ++failures;
            continue;
        }
        HBA_ADAPTERATTRIBUTES at;
        HBA_STATUS s = e.GetAdapterAttributesHandler(h, &at);
        printf("adapter %u name=%s status=%u manufacturer=%s model=%s serial=%s driver=%s ports=%u node=%s\n", a, name,
               s, at.Manufacturer, at.Model, at.SerialNumber, at.DriverName, at.NumberOfPorts,
               wwn(at.NodeWWN).c_str());
        for (HBA_UINT32 p = 0; p < at.NumberOfPorts; ++p) {
            HBA_PORTATTRIBUTES pa;
            s = e.GetAdapterPortAttributesHandler(h, p, &pa);
            printf("port %u.%u status=%u wwn=%s node=%s fcid=%06X type=%u state=%u speed=0x%X supported=0x%X "
                   "maxframe=%u fabric=%s os=%s discovered=%u\n",
                   a, p, s, wwn(pa.PortWWN).c_str(), wwn(pa.NodeWWN).c_str(), pa.PortFcId, pa.PortType, pa.PortState,
                   pa.PortSpeed, pa.PortSupportedSpeed, pa.PortMaxFrameSize, wwn(pa.FabricName).c_str(),
                   pa.OSDeviceName, pa.NumberofDiscoveredPorts);
            HBA_PORTSTATISTICS st;
            s = e.GetPortStatisticsHandler(h, p, &st);
            printf("stats %u.%u status=%u tx_frames=%lld rx_frames=%lld\n", a, p, s,
                   static_cast<long long>(st.TxFrames), static_cast<long long>(st.RxFrames));
            for (HBA_UINT32 d = 0; d < pa.NumberofDiscoveredPorts; ++d) {
                HBA_PORTATTRIBUTES ra;
                s = e.GetDiscoveredPortAttributesHandler(h, p, d, &ra);
                printf("rport %u.%u.%u status=%u wwn=%s node=%s fcid=%06X type=%u state=%u classes=0x%X fc4=%s\n", a, p,
                       d, s, wwn(ra.PortWWN).c_str(), wwn(ra.NodeWWN).c_str(), ra.PortFcId, ra.PortType, ra.PortState,
                       ra.PortSupportedClassofService, hex(ra.PortActiveFc4Types.bits, 8).c_str());
                std::vector<unsigned char> luns(1024);
                unsigned char sense[256];
                s = e.ReportLUNsHandler(h, ra.PortWWN, luns.data(), 1024, sense, sizeof sense);
                std::string list;
                unsigned count = s == HBA_STATUS_OK ? be32(luns.data()) / 8 : 0;
                for (unsigned i = 0; i < count && 8 + 8 * (i + 1) <= luns.size(); ++i)
                    list += (i ? "," : "") + hex(&luns[8 + 8 * i], 8);
                printf("reportluns %u.%u.%u status=%u count=%u luns=%s\n", a, p, d, s, count, list.c_str());
                // A LUN no device has: an error status, never an answer.
                unsigned char inq[255];
                HBA_UINT64 absent = 0;
                const unsigned char absentLun[8] = {0x00, 0x7f, 0, 0, 0, 0, 0, 0};
                memcpy(&absent, absentLun, 8);
                s = e.ScsiInquiryHandler(h, ra.PortWWN, absent, 0, 0, inq, sizeof inq, sense, sizeof sense);
                printf("unknown-lun %u.%u.%u status=%u\n", a, p, d, s);
                if (ra.PortState == HBA_PORTSTATE_ONLINE && s == HBA_STATUS_OK) {
                    printf("FAIL unknown LUN answered\n");
                    ++failures;
                }
            }
        }
        // The sizing protocol: one entry first, then room for all.
        std::vector<unsigned char> block(sizeof(HBA_FCPTARGETMAPPING));
        auto *map = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
        map->NumberOfEntries = 1;
        s = e.GetFcpTargetMappingHandler(h, map);
        if (s == HBA_STATUS_ERROR_MORE_DATA) {
            const HBA_UINT32 n = map->NumberOfEntries;
            block.assign(sizeof(HBA_FCPTARGETMAPPING) + (n - 1) * sizeof(HBA_FCPSCSIENTRY), 0);
            map = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
            map->NumberOfEntries = n;
            s = e.GetFcpTargetMappingHandler(h, map);
        }
        const HBA_UINT32 entries = s == HBA_STATUS_OK ? map->NumberOfEntries : 0;
        for (HBA_UINT32 i = 0; i < entries; ++i) {
            const HBA_FCPSCSIENTRY &m = map->entry[i];
            ++mappings;
            printf("map %u.%u os=%s bus=%u target=%u lun=%u fcid=%06X wwn=%s fclun=%s\n", a, i, m.ScsiId.OSDeviceName,
                   m.ScsiId.ScsiBusNumber, m.ScsiId.ScsiTargetNumber, m.ScsiId.ScsiOSLun, m.FcpId.FcId,
                   wwn(m.FcpId.PortWWN).c_str(), hex(&m.FcpId.FcpLun, 8).c_str());
            unsigned char inq[255], sense[256];
            memset(inq, 0, sizeof inq);
            s = e.ScsiInquiryHandler(h, m.FcpId.PortWWN, m.FcpId.FcpLun, 0, 0, inq, sizeof inq, sense, sizeof sense);
            printf("inquiry %u.%u status=%u type=%u vendor=%s product=%s revision=%s\n", a, i, s, inq[0] & 0x1f,
                   field(inq + 8, 8).c_str(), field(inq + 16, 16).c_str(), field(inq + 32, 4).c_str());
            if (s != HBA_STATUS_OK) ++failures;
            const unsigned type = inq[0] & 0x1f;
            memset(inq, 0, sizeof inq);
            s = e.ScsiInquiryHandler(h, m.FcpId.PortWWN, m.FcpId.FcpLun, 1, 0x80, inq, sizeof inq, sense, sizeof sense);
            printf("serial %u.%u status=%u serial=%s\n", a, i, s, field(inq + 4, inq[3]).c_str());
            if (s != HBA_STATUS_OK) ++failures;
            memset(inq, 0, sizeof inq);
            s = e.ScsiInquiryHandler(h, m.FcpId.PortWWN, m.FcpId.FcpLun, 1, 0x83, inq, sizeof inq, sense, sizeof sense);
            printf("devid %u.%u status=%u length=%u\n", a, i, s, (inq[2] << 8) | inq[3]);
            if (s != HBA_STATUS_OK) ++failures;
            if (type == 0) {
                unsigned char cap[8] = {};
                s = e.ReadCapacityHandler(h, m.FcpId.PortWWN, m.FcpId.FcpLun, cap, sizeof cap, sense, sizeof sense);
                printf("capacity %u.%u status=%u last=%u blocksize=%u\n", a, i, s, be32(cap), be32(cap + 4));
                if (s != HBA_STATUS_OK) ++failures;
            }
        }
        // A name server request (GID_FT, FCP): point-to-point has no fabric,
        // so an error status is the right answer there.
        unsigned char req[20] = {0x01, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x71, 0x00, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0x08};
        unsigned char rsp[4096];
        s = e.SendCTPassThruHandler(h, req, sizeof req, rsp, sizeof rsp);
        printf("ct %u status=%u\n", a, s);
        e.CloseAdapterHandler(h);
    }
    e.FreeLibraryHandler();
    printf("done adapters=%u mappings=%d failures=%d\n", adapters, mappings, failures);
    return failures == 0 && adapters > 0 ? 0 : 1;
}
