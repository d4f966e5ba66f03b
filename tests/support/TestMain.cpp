#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

// Each run has a temporary folder of its own (TMPDIR, which the programs it starts inherit):
// anything a test leaves there fails the run, and the folder is removed either way.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string scratch = (fs::temp_directory_path() / "lanefall-test-XXXXXX").string();
    const bool own = ::mkdtemp(scratch.data()) != nullptr;
    // Open to all as the temporary folder is: tests that drop to an unprivileged user make
    // their folders in here.
    if (own) ::chmod(scratch.c_str(), 0755);
    if (own) ::setenv("TMPDIR", scratch.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int code = RUN_ALL_TESTS();
    if (!own) return code;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scratch, ec)) {
        std::cerr << "Left in the temporary folder: " << entry.path().filename().string() << '\n';
        code = 1;
    }
    fs::remove_all(scratch, ec);
    return code;
}
