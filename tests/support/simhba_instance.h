// One copy of the simulated vendor library, loaded with the dynamic loader
// and registered into its own table: the simhba unit tests' handle on it.
#ifndef CXS_TEST_SIMHBA_INSTANCE_H
#define CXS_TEST_SIMHBA_INSTANCE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "snia/hbaapi.h"
#include "test_support.h"

namespace cxstest {

// One copy of the library, registered into its own table.
class Instance {
public:
    Instance(const std::string &dir, const std::string &name, const nlohmann::json &description)
        : path_(cxstest::installSimHba(dir, name, description)) {
        handle_ = dlopen(path_.c_str(), RTLD_LAZY);
        if (handle_ == nullptr) return;
        void *symbol = dlsym(handle_, "HBA_RegisterLibrary");
        memcpy(&register_, &symbol, sizeof symbol);
    }
    ~Instance() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    HBA_STATUS registerInto(HBA_ENTRYPOINTS *table) const { return register_(table); }
    const HBA_ENTRYPOINTS &ep() {
        memset(&table_, 0, sizeof table_);
        EXPECT_EQ(register_(&table_), HBA_STATUS_OK);
        return table_;
    }
    bool loaded() const { return handle_ != nullptr && register_ != nullptr; }
    const std::string &path() const { return path_; }
    std::vector<std::string> journal() const { return cxstest::readJournal(path_); }
    void describe(const nlohmann::json &description) const { cxstest::writeSimHbaDescription(path_, description); }
    // The description file made of exactly these bytes (no journal key added).
    void describeAs(const std::string &text) const { cxstest::writeFile(path_ + ".json", text); }

private:
    std::string path_;
    void *handle_ = nullptr;
    HBARegisterLibraryFunc register_ = nullptr;
    HBA_ENTRYPOINTS table_{};
};

}  // namespace cxstest

#endif
