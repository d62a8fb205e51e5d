#pragma once
// An open file with the operating system's own error numbers, so that every failure
// becomes the matching IoError kind with its "[Errno N] ..." text.
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::json::detail {

class PosixFile {
public:
    // Opens with open(2) `flags` (platform::open_file adds its own) and `mode` for a created file.
    PosixFile(const std::filesystem::path& path, int flags, unsigned mode = 0);
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    // Closes a file still open, ignoring a failure: the failure already under way matters.
    ~PosixFile();

    // Everything from the current position to the end of the file.
    std::string read_all();
    void write_all(std::string_view bytes);
    // Closes now, reporting a failure (a delayed write error shows up here).
    void close();

private:
    [[noreturn]] void raise_last_error() const;

    std::filesystem::path path_;
    int descriptor_;
};

}  // namespace orvane::json::detail
