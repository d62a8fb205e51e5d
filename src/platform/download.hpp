#pragma once
// Fetching a file over HTTP or HTTPS (certificates checked).
#include <cstdio>
#include <string>

namespace orvane::platform {

// Writes what `url` answers into `file`, giving up when connecting takes longer than
// `connect_seconds` or nothing arrives for `stall_seconds`; raises IoError with the
// transfer's own error text, or when this build downloads nothing.
void download(const std::string& url, std::FILE* file, long connect_seconds, long stall_seconds);

}  // namespace orvane::platform
