#include "platform/download.hpp"

#include "failures.hpp"

namespace orvane::platform {

// The Windows build ships the face model with the program and downloads nothing.
void download(const std::string& url, std::FILE*, long, long) {
    throw IoError("this build downloads nothing (" + url + "): the face model ships with the program");
}

}  // namespace orvane::platform
