// Feeds every file of the given folders to a fuzz target once: the seed corpus and every
// input that once made the target fail, replayed as a regression test in the normal build.
//
//   fuzz_replay_<target> CORPUS_DIR [CRASHES_DIR...]
//
// A folder that does not exist counts as empty; an empty corpus fails, so a lost corpus
// is noticed. A fault shows as a crash of this program, as it did under the fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> InputsIn(const char* dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void Replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", file.c_str()); // names the input should it crash
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [CRASHES_DIR...]\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    size_t corpus = 0, total = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& file : InputsIn(argv[i])) {
            Replay(file);
            ++total;
            corpus += i == 1;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed (%zu from the corpus)\n", total, corpus);
    return corpus > 0 ? 0 : 1;
}
