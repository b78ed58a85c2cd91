// A simulated fabric behind one adapter of one simhba instance, for the
// fabric services tests: the open handle, the CT requests the instance
// journaled, and traced runs at level 1.
#ifndef GS3_TEST_FABRIC_H
#define GS3_TEST_FABRIC_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gs3.h"
#include "snia/hbaapi.h"
#include "snia_util_trace.h"
#include "test_support.h"

// CT outcomes by name in failure messages.
inline void PrintTo(CtOutcome outcome, std::ostream *os) {
    static const char *const kNames[] = {"Accepted", "NoneActive", "Rejected", "Malformed", "Failed", "NotSent"};
    const unsigned i = static_cast<unsigned>(outcome);
    *os << (i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "CtOutcome?");
}

namespace gs3test {

using json = nlohmann::json;

// One CT request as the vendor library received it.
struct SentCt {
    unsigned size = 0;
    std::vector<unsigned char> bytes;
    unsigned subtype() const { return bytes.size() > 5 ? bytes[5] : 0; }
    unsigned command() const { return bytes.size() > 9 ? (bytes[8] << 8 | bytes[9]) : 0; }
    std::string hex() const { return cxstest::toHex(bytes.data(), bytes.size()); }
};

// A whole response record as hex: preamble then the payload bytes given.
inline std::string rawResponse(unsigned subtype, unsigned code, const std::vector<unsigned char> &payload,
                               unsigned reason = 0, unsigned explanation = 0) {
    std::vector<unsigned char> record(16, 0);
    record[0] = 1;
    record[4] = 0xFA;
    record[5] = static_cast<unsigned char>(subtype);
    record[8] = static_cast<unsigned char>(code >> 8);
    record[9] = static_cast<unsigned char>(code);
    record[13] = static_cast<unsigned char>(reason);
    record[14] = static_cast<unsigned char>(explanation);
    record.insert(record.end(), payload.begin(), payload.end());
    return cxstest::toHex(record.data(), record.size());
}

inline std::vector<unsigned char> be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

inline void append(std::vector<unsigned char> *to, const std::vector<unsigned char> &more) {
    to->insert(to->end(), more.begin(), more.end());
}

// An activation payload whose zone announces two members and carries one,
// so that its counts run past its end.
inline std::vector<unsigned char> activationPastItsEnd() {
    std::vector<unsigned char> p = {3, 0, 0, 0, 'z', 's', '1', 0};
    append(&p, be32(1));
    append(&p, {2, 0, 0, 0, 'z', '1', 0, 0});
    append(&p, be32(2));  // two members announced, one sent
    append(&p, {2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0});
    return p;
}

class FabricTest : public ::testing::Test {
protected:
    static constexpr const char *kLocalPort = "210000E08B0A1B2C";

    void SetUp() override {
        savedLevel_ = process.dflag.load();
        process.dflag = 0;
    }

    void TearDown() override {
        close();
        process.dflag = savedLevel_;
    }

    // Installs an instance whose adapter's port attaches to `fabric` and
    // opens the adapter.
    void start(const json &fabric) {
        dir_ = cxstest::makeTempDir("gs3-fabric");
        lib_ = cxstest::installSimHba(dir_, "simfab", description(fabric));
        conf_ = dir_ + "/hba.conf";
        cxstest::writeHbaConf(conf_, {{"simfab", lib_}});
        open();
    }

    // Unloads, gives the instance a new fabric and opens the adapter again.
    void restart(const json &fabric) {
        close();
        cxstest::writeSimHbaDescription(lib_, description(fabric));
        open();
    }

    static json description(const json &fabric) {
        json adapter = {{"name", "SIM-FABRIC-0"},
                        {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"NumberOfPorts", 1}}},
                        {"ports", json::array({{{"attributes", {{"PortWWN", kLocalPort}, {"PortState", 2}}},
                                                {"fabric", "fabA"}}})}};
        return {{"adapters", json::array({adapter})}, {"fabrics", {{"fabA", fabric}}}};
    }

    // Loads the vendor libraries and opens the first adapter.
    void open() {
        cxstest::useHbaConf(conf_);
        ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
        loaded_ = true;
        ASSERT_GE(HBA_GetNumberOfAdapters(), 1u);
        char name[256] = {0};
        ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterName(0, name));
        handle_ = HBA_OpenAdapter(name);
        ASSERT_NE(0u, handle_);
        cxstest::clearJournal(lib_);
    }

    void close() {
        if (handle_ != 0) HBA_CloseAdapter(handle_);
        handle_ = 0;
        if (loaded_) HBA_FreeLibrary();
        loaded_ = false;
    }

    // Every CT request journaled since the adapter was opened (or cleared).
    std::vector<SentCt> sent() const {
        std::vector<SentCt> out;
        for (const std::string &line : cxstest::readJournal(lib_)) {
            std::istringstream in(line);
            std::string op, handle, hex;
            SentCt ct;
            in >> op >> handle >> ct.size >> hex;
            if (op != "SendCTPassThru") continue;
            ct.bytes = cxstest::fromHex(hex);
            out.push_back(ct);
        }
        return out;
    }

    std::vector<SentCt> sent(unsigned command) const {
        std::vector<SentCt> out;
        for (const SentCt &ct : sent())
            if (ct.command() == command) out.push_back(ct);
        return out;
    }

    // Runs fn with the trace at level 1 and returns what it printed.
    template <typename F>
    std::string traced(F &&fn) {
        process.dflag = 1;
        std::string out = cxstest::captureStdout(fn);
        process.dflag = 0;
        return out;
    }

    std::string dir_, lib_, conf_;
    HBA_HANDLE handle_ = 0;
    bool loaded_ = false;
    int savedLevel_ = 0;
};

// A returned text, released as an array.
struct Owned {
    explicit Owned(const char *p) : text(const_cast<char *>(p)) {}
    std::unique_ptr<char[]> text;
    const char *get() const { return text.get(); }
};

}  // namespace gs3test

#endif
