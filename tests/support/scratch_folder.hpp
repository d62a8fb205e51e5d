#pragma once
// A folder of the running test's own: "<temporary folder>/<test name>", empty when the
// test starts and removed with everything in it when the test ends.
#include <filesystem>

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

}  // namespace orvane
