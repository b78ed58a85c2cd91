// The SCSI reply parsers on their own: standard INQUIRY data, the vital
// product data pages (0x00, 0x80, 0x82, 0x83 and others), READ CAPACITY
// data and fixed-format sense data. Input: selector byte, page byte, then
// the reply bytes, in records of the sizes the library gives its commands
// (255 bytes of INQUIRY, 8 of READ CAPACITY, 32 of sense: the most it may
// read), each an exact heap block.
// The page reader is also walked over a block of exactly the input's size.
// Besides the sanitizers: the serial text is terminated inside its
// 256-byte field, every descriptor and the serial field lie inside the
// page, the vendor flags are 0 or 1.
#include <cstdint>
#include <cstring>
#include <memory>

#include "cxsniahba_scsi.h"
#include "fuzz_support.h"
#include "publisher.h"
#include "snia_util_codes.h"
#include "snia_util_keys.h"
#include "snia_util_trace.h"
#include "vpd.h"

using namespace cxsfuzz;

namespace {

template <typename T>
std::unique_ptr<T> record(const uint8_t *bytes, size_t size) {
    std::unique_ptr<T> r(new T);
    memset(r.get(), 0, sizeof(T));
    memcpy(r.get(), bytes, size < sizeof(T) ? size : sizeof(T));
    return r;
}

struct Sense {
    unsigned char bytes[32];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const unsigned selector = in.byte();
    const unsigned page = in.byte();
    process.dflag = selector >> 4 & 7 ? 8 : 0;
    size_t n;
    const uint8_t *bytes = in.rest(&n);

    switch (selector % 4) {
    case 0: {
        auto reply = record<InquiryReply>(bytes, n);
        int symmetrix = 0, clariion = 0;
        PropertyKeys keys = PropertyKeys::unit(1, 2, 3, 4);
        Publisher dumps;
        PopulateStandardLUNAttrs(reply.get(), keys, dumps, &symmetrix, &clariion);
        FUZZ_CHECK((symmetrix == 0 || symmetrix == 1) && (clariion == 0 || clariion == 1), "vendor flag not 0/1");
        break;
    }
    case 1: {
        auto reply = record<InquiryReply>(bytes, n);
        static const uint32_t kPages[] = {0x80, 0x83, 0x00, 0x82};
        const uint32_t code = page < 252 ? kPages[page % 4] : page;
        std::unique_ptr<char[]> serial(new char[256]);
        memset(serial.get(), 0, 256);
        GetSerialNoFromInqData(reply.get(), code, serial.get());
        FUZZ_CHECK(memchr(serial.get(), '\0', 256) != nullptr, "the serial text is not terminated in its field");
        // The page reader itself over exactly the bytes given.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[n != 0 ? n : 1]);
        if (n != 0) memcpy(exact.get(), bytes, n);
        VpdPage vpd;
        if (readVpdPage(exact.get(), n, &vpd)) {
            FUZZ_CHECK(unitSerialField(vpd).size <= n - VPD_HEADER_SIZE, "the serial field runs past the page");
            Designator d;
            for (size_t offset = kFirstDesignator; nextDesignator(vpd, offset, &d, nullptr); offset = d.end())
                FUZZ_CHECK(d.offset == offset && d.end() <= n, "a descriptor runs past the page");
        }
        break;
    }
    case 2: {
        auto capacity = record<ReadCapacityReply>(bytes, n);
        PropertyKeys keys("A0P0DP0L0");
        Publisher dumps;
        PopuLateCapacityData(capacity.get(), dumps, keys);
        break;
    }
    default: {
        auto sense = record<Sense>(bytes, n);
        const int rc = ProcessRequestSenseData(sense->bytes);
        FUZZ_CHECK(rc == 0 || rc == -1, "sense processing returned neither 0 nor -1");
        break;
    }
    }
    process.dflag = 0;
    return 0;
}
