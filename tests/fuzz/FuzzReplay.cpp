// Feeds the seed corpus and every input that once crashed a fuzz target through that
// target, so each build (sanitizer builds included) keeps the crashes fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FuzzReplay, SeedCorpusAndPastCrashes) {
    std::size_t count = 0;
    for (const char* dir : {TALVO_FUZZ_CORPUS_DIR, TALVO_FUZZ_REGRESSION_DIR}) {
        for (const auto& file : inputsIn(dir)) {
            // Named before the run: a crash ends the process without a test failure to attach it to.
            std::cout << "input " << file.string() << std::endl;
            const auto bytes = bytesOf(file);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    EXPECT_GT(count, 0U) << "no seed inputs in " << TALVO_FUZZ_CORPUS_DIR;
}
