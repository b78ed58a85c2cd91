// Runs the inputs given through one fuzz target without libFuzzer, so that
// any build, with its own compiler (a cross build under its emulator, the
// sanitizer build with its alignment check), replays the kept corpus:
//   fuzz_replay_TARGET PATH...
// Each PATH is an input file or a folder whose files are inputs (in name
// order; a missing folder holds none). LLVMFuzzerInitialize runs once, then
// LLVMFuzzerTestOneInput once per input, each in a heap block of exactly its
// size as libFuzzer hands it. A failed check or a sanitizer report aborts,
// as under libFuzzer; the input that was running is named on standard error
// before it starts. Exit status 0 once every input ran, 2 when an input
// cannot be read or there is none at all (a corpus path gone astray).

// 64-bit file offsets: a 32-bit build under qemu-user reads host folders
// whose entry offsets (ext4 hashes) do not fit the 32-bit readdir.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// False, with a message, when the path is there but cannot be read.
bool addInputs(const std::string &path, std::vector<std::string> *inputs) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        fprintf(stderr, "fuzz replay: %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        inputs->push_back(path);
        return true;
    }
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        fprintf(stderr, "fuzz replay: %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent *e = readdir(dir)) {
        const std::string file = path + "/" + e->d_name;
        if (e->d_name[0] != '.' && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(file);
        errno = 0;
    }
    const int err = errno;
    closedir(dir);
    if (err != 0) {
        fprintf(stderr, "fuzz replay: %s: %s\n", path.c_str(), strerror(err));
        return false;
    }
    std::sort(names.begin(), names.end());
    inputs->insert(inputs->end(), names.begin(), names.end());
    return true;
}

bool readInput(const std::string &path, std::vector<uint8_t> *bytes) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
    const bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i)
        if (!addInputs(argv[i], &inputs)) return 2;
    if (inputs.empty()) {
        fprintf(stderr, "fuzz replay: no inputs found\n");
        return 2;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<uint8_t> bytes;
    for (const std::string &path : inputs) {
        if (!readInput(path, &bytes)) {
            fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 2;
        }
        fprintf(stderr, "fuzz replay: %s\n", path.c_str());
        // An exact block, so that AddressSanitizer sees a read past the input.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    }
    fprintf(stderr, "fuzz replay: %zu inputs ran\n", inputs.size());
    return 0;
}
