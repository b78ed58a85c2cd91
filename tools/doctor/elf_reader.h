// What the dynamic loader reads from a shared object before it maps it: its
// class, byte order and machine, and the dynamic section's needed names and
// run paths. Read from the file's bytes only (the file is never loaded), for
// both ELF classes and both byte orders; every offset, size and count in the
// file is checked against the bytes held.
#ifndef CXS_DOCTOR_ELF_READER_H
#define CXS_DOCTOR_ELF_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace doctor {

struct ElfDynamic {
    std::string error;  // empty when the file was read; else why it is no object the loader takes
    unsigned elfClass = 0;  // 1: 32-bit, 2: 64-bit
    unsigned byteOrder = 0;  // 1: little-endian, 2: big-endian
    unsigned machine = 0;    // e_machine
    unsigned type = 0;       // e_type
    std::vector<std::string> needed;  // DT_NEEDED, in order
    bool hasRpath = false, hasRunpath = false;
    std::string rpath, runpath;  // as written, folders joined by ':'
    std::string soname;
    bool noDefaultLibs = false;  // DF_1_NODEFLIB: the default folders are not searched

    bool sameKind(const ElfDynamic &o) const {
        return elfClass == o.elfClass && byteOrder == o.byteOrder && machine == o.machine;
    }
};

// Reads the ELF header, the program headers and the dynamic section of bytes.
ElfDynamic readElfDynamic(const std::string &bytes);

// The Debian multiarch name of an object of that kind ("x86_64-linux-gnu"),
// empty when unknown.
std::string multiarchOf(const ElfDynamic &elf);

}  // namespace doctor

#endif
