// Without libFuzzer: runs every file given, or every file under a folder given, through the
// target once, so a corpus committed after a crash keeps it fixed with the normal compiler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runFile(const std::filesystem::path& file, int& count) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path at = argv[i];
        if (fs::is_directory(at)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::recursive_directory_iterator(at))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) runFile(f, count);
        } else {
            runFile(at, count);
        }
    }
    std::printf("%d inputs ran cleanly\n", count);
    return count > 0 ? 0 : 1;
}
