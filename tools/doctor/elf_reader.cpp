/*
 * Extracts the facts of dynamic linking from an object's raw bytes and turns its machine type into
 * a multiarch folder name. The parse runs in stages, each relying on the checks of the one before:
 * identification bytes, ELF header, program headers, dynamic entries, then the string table. Names
 * are first kept as string table indexes, because the entry locating that table may come after
 * them. A failed stage sets error and returns at once, leaving the fields filled so far in place,
 * so callers must look at error first.
 */
#include "elf_reader.h"

namespace doctor {
namespace {

const uint32_t kPtLoad = 1, kPtDynamic = 2;
const int64_t kDtNull = 0, kDtNeeded = 1, kDtStrtab = 5, kDtStrsz = 10, kDtSoname = 14, kDtRpath = 15,
              kDtRunpath = 29, kDtFlags1 = 0x6ffffffb;
// A bit within the value of the flags entry, not a tag.
const uint64_t kDf1NoDefLib = 0x800;
// More needed names than any real object has; a file claiming more is cut there.
const size_t kMaxNeeded = 1024;

// Fixed-width reads in the file's byte order; a read past the bytes fails.
class Bytes {
public:
    // Keeps a reference to the bytes, so the string must outlive this reader.
    Bytes(const std::string &b, bool bigEndian) : b_(b), big_(bigEndian) {}
    // Subtracts instead of adding, since at + n could wrap for a huge offset. With 100 bytes, at
    // 96 and n 8 compares 8 with 4 and fails.
    bool has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    // Takes the most significant byte first in either order. The little-endian bytes 34 12 are
    // read from the back, giving 0x12 and then 0x1234. On failure *v is left unchanged.
    bool get(uint64_t at, unsigned width, uint64_t *v) const {
        if (!has(at, width)) return false;
        uint64_t r = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t byte = static_cast<unsigned char>(b_[at + (big_ ? i : width - 1 - i)]);
            r = (r << 8) | byte;
        }
        *v = r;
        return true;
    }
    // The zero-terminated text at at, not past end; false when unterminated.
    bool text(uint64_t at, uint64_t end, std::string *out) const {
        if (end > b_.size() || at >= end) return false;
        const size_t zero = b_.find('\0', at);
        // The search may run beyond end, so a terminator found there is refused.
        if (zero == std::string::npos || zero >= end) return false;
        out->assign(b_, at, zero - at);
        return true;
    }

private:
    const std::string &b_;
    bool big_;
};

struct Segment {
    uint64_t offset, vaddr, filesz;
};

}  // namespace

ElfDynamic readElfDynamic(const std::string &bytes) {
    ElfDynamic e;
    // The literal is split because "E" is a hex digit and would otherwise become part of the \x
    // escape.
    if (bytes.size() < 16 || bytes.compare(0, 4, "\x7f" "ELF") != 0) {
        e.error = "not an ELF file";
        return e;
    }
    e.elfClass = static_cast<unsigned char>(bytes[4]);
    e.byteOrder = static_cast<unsigned char>(bytes[5]);
    if ((e.elfClass != 1 && e.elfClass != 2) || (e.byteOrder != 1 && e.byteOrder != 2)) {
        e.error = "an ELF file of unknown class or byte order";
        return e;
    }
    const bool wide = e.elfClass == 2;
    const unsigned word = wide ? 8 : 4;
    const Bytes b(bytes, e.byteOrder == 2);
    uint64_t type = 0, machine = 0, phoff = 0, phentsize = 0, phnum = 0;
    // Field positions depend on the class, because addresses and offsets take 4 bytes in 32-bit
    // files and 8 in 64-bit ones.
    if (!b.get(16, 2, &type) || !b.get(18, 2, &machine) || !b.get(wide ? 32 : 28, word, &phoff) ||
        !b.get(wide ? 54 : 42, 2, &phentsize) || !b.get(wide ? 56 : 44, 2, &phnum)) {
        e.error = "its ELF header is cut short";
        return e;
    }
    e.type = static_cast<unsigned>(type);
    e.machine = static_cast<unsigned>(machine);
    // Entries may be larger than the minimum but not smaller. Both factors come from 16-bit
    // fields, so the product cannot overflow. This check covers every read in the loop below,
    // which is why their results are ignored.
    if (phentsize < (wide ? 56u : 32u) || !b.has(phoff, phentsize * phnum)) {
        e.error = "its program headers lie outside the file";
        return e;
    }
    std::vector<Segment> loads;
    bool haveDynamic = false;
    Segment dynamic{};
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint64_t at = phoff + i * phentsize;
        uint64_t ptype = 0, offset = 0, vaddr = 0, filesz = 0;
        b.get(at, 4, &ptype);
        b.get(at + (wide ? 8 : 4), word, &offset);
        b.get(at + (wide ? 16 : 8), word, &vaddr);
        b.get(at + (wide ? 32 : 16), word, &filesz);
        if (ptype == kPtLoad) loads.push_back({offset, vaddr, filesz});
        // The first dynamic segment counts; later ones are ignored.
        if (ptype == kPtDynamic && !haveDynamic) {
            haveDynamic = true;
            dynamic = {offset, vaddr, filesz};
        }
    }
    if (!haveDynamic) return e;  // a static object needs nothing
    if (!b.has(dynamic.offset, dynamic.filesz)) {
        e.error = "its dynamic section lies outside the file";
        return e;
    }
    std::vector<uint64_t> neededAt;
    uint64_t strtab = 0, strsz = 0, rpathAt = 0, runpathAt = 0, sonameAt = 0;
    bool haveStrtab = false, haveSoname = false;
    const unsigned entry = 2 * word;
    // The range was checked above, so the sum cannot wrap. A partial entry at the end is not read.
    for (uint64_t at = dynamic.offset; at + entry <= dynamic.offset + dynamic.filesz; at += entry) {
        uint64_t tag = 0, val = 0;
        b.get(at, word, &tag);
        b.get(at + word, word, &val);
        // Tags are signed, so a 32-bit one is sign-extended before it is compared.
        const int64_t t = wide ? static_cast<int64_t>(tag) : static_cast<int32_t>(static_cast<uint32_t>(tag));
        if (t == kDtNull) break;
        if (t == kDtNeeded && neededAt.size() < kMaxNeeded) neededAt.push_back(val);
        if (t == kDtStrtab) {
            strtab = val;
            haveStrtab = true;
        }
        if (t == kDtStrsz) strsz = val;
        if (t == kDtRpath) {
            e.hasRpath = true;
            rpathAt = val;
        }
        if (t == kDtRunpath) {
            e.hasRunpath = true;
            runpathAt = val;
        }
        if (t == kDtSoname) {
            haveSoname = true;
            sonameAt = val;
        }
        if (t == kDtFlags1) e.noDefaultLibs = (val & kDf1NoDefLib) != 0;
    }
    if (!haveStrtab) {
        // Without a string table, only needed names and run paths make the object an error.
        if (!neededAt.empty() || e.hasRpath || e.hasRunpath) e.error = "its dynamic section has no string table";
        return e;
    }
    // The string table is named by its address: the loaded segment holding it
    // gives its place in the file.
    uint64_t strOffset = 0;
    bool mapped = false;
    for (const Segment &s : loads) {
        // For a segment at address 0x1000, file offset 0x200 and size 0x500, a table at 0x1100
        // lies at file offset 0x300 and may hold at most 0x400 bytes.
        if (strtab >= s.vaddr && strtab - s.vaddr < s.filesz) {
            strOffset = s.offset + (strtab - s.vaddr);
            mapped = strsz <= s.filesz - (strtab - s.vaddr);
            break;
        }
    }
    if (!mapped || !b.has(strOffset, strsz)) {
        e.error = "its string table lies outside the file";
        return e;
    }
    const uint64_t strEnd = strOffset + strsz;
    // The index is compared with the table size first, so adding it to the offset cannot wrap.
    const auto str = [&](uint64_t index, std::string *out) {
        return index < strsz && b.text(strOffset + index, strEnd, out);
    };
    for (uint64_t index : neededAt) {
        std::string name;
        if (!str(index, &name)) {
            e.error = "a needed name lies outside its string table";
            return e;
        }
        e.needed.push_back(name);
    }
    // Each index is looked up only if its tag was seen; otherwise the default 0 would be read as a
    // real one.
    if ((e.hasRpath && !str(rpathAt, &e.rpath)) || (e.hasRunpath && !str(runpathAt, &e.runpath)) ||
        (haveSoname && !str(sonameAt, &e.soname))) {
        e.error = "a run path or its name lies outside its string table";
        return e;
    }
    return e;
}

// Class or byte order matters only where one machine number covers several names: machine 62 in a
// 32-bit file is x32, and machine 21 splits by byte order.
std::string multiarchOf(const ElfDynamic &e) {
    const bool wide = e.elfClass == 2, big = e.byteOrder == 2;
    switch (e.machine) {
    case 3:
        return "i386-linux-gnu";
    case 62:
        return wide ? "x86_64-linux-gnu" : "x86_64-linux-gnux32";
    case 22:
        return wide ? "s390x-linux-gnu" : "s390-linux-gnu";
    case 20:
        return "powerpc-linux-gnu";
    case 21:
        return big ? "powerpc64-linux-gnu" : "powerpc64le-linux-gnu";
    case 43:
        return "sparc64-linux-gnu";
    case 183:
        return "aarch64-linux-gnu";
    case 40:
        return "arm-linux-gnueabihf";
    default:
        return "";
    }
}

}  // namespace doctor
