#pragma once
// A folder of the running test's own: "<temporary folder>/<test name>", empty when the
// test starts and removed with everything in it when the test ends.
#include <filesystem>
#include <string>

namespace orvane {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

namespace testing {

// A file of that name in the test program's own temporary folder, which the program
// empties when it ends (see test_main.cpp).
inline std::filesystem::path scratch_file(const std::string& name) {
    return std::filesystem::temp_directory_path() / name;
}

}  // namespace testing

}  // namespace orvane
