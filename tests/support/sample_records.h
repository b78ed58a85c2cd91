// Sample records for the tests: vendor texts in fixed fields, WWNs, one
// adapter and one port with every field set, and a host volume inventory.
#ifndef CXS_SAMPLE_RECORDS_H
#define CXS_SAMPLE_RECORDS_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "os_special.h"
#include "snia/hbaapi.h"

namespace cxstest {

// Zero-fills the field and copies text into it, always terminated.
void setText(char *field, size_t size, const char *text);
#define SET_TEXT(rec, name, text) cxstest::setText((rec).name, sizeof (rec).name, text)

// A WWN from its bytes in order (at most eight are taken, the rest are zero).
HBA_WWN wwnOf(std::initializer_list<int> bytes);
// A WWN from hex text such as "500604843E4F1A2B" (short text leaves zeros).
HBA_WWN wwnOf(const char *hex);
// A 64-bit FC LUN whose bytes in memory are the hex text's eight bytes in
// order ("0005000000000000" is LUN 5 on every host byte order).
HBA_UINT64 fcLun(const char *hex);

// A two-port adapter with every text set; node WWN 200000E08B0A1B2C.
HBA_ADAPTERATTRIBUTES sampleAdapter(const char *nodeSymbolicName = "node sym");
// Its first port: port WWN 210000E08B0A1B2C, online N_Port at 0x010200 in
// fabric 100000051E000001, with one discovered port.
HBA_PORTATTRIBUTES samplePort();

// One host volume, as the inventory source gives it.
struct SampleVolume {
    std::string path, label, osName, drives, fsName;
};
// Three volumes, the second without a label.
const std::vector<SampleVolume> &threeSampleVolumes();
// The volumes as a list of new records in this order (null when empty);
// texts longer than a field are cut to it.
VolumeInfo *newVolumeList(const std::vector<SampleVolume> &volumes);

}  // namespace cxstest

#endif
