#pragma once
// A photo file opened once, without waiting, and checked on the open descriptor to be a
// regular file. The decoders open the file by a name of the checked descriptor, so a file
// swapped for a pipe or a device between the check and a decoder's open is never opened:
// a pipe would hold the decoding thread until something wrote to it.
#include <filesystem>

namespace orvane {

class CheckedSource {
public:
    // Raises NotFoundError "Source image '<source>' not found." for a missing source,
    // InvalidValueError for one that is not a regular file, and IoError for one that cannot
    // be opened.
    explicit CheckedSource(const std::filesystem::path& source);
    ~CheckedSource();
    CheckedSource(const CheckedSource&) = delete;
    CheckedSource& operator=(const CheckedSource&) = delete;

    // The name the request gave, for cache keys and messages.
    const std::filesystem::path& source() const { return source_; }
    // The name decoders open: the checked file whatever the source's name points at now.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path source_;
    std::filesystem::path path_;
    int descriptor_ = -1;
};

}  // namespace orvane
