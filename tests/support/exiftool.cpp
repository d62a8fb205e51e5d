#include "support/exiftool.hpp"

#include <cstdio>
#include <stdexcept>

namespace orvane::testing {

json::Object exiftool_tags(const std::filesystem::path& file) {
    // -G1: the namespace of each tag; -a: repeated tags too; -struct: structures whole.
    std::string command = "exiftool -j -G1 -a -struct -n '" + file.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("exiftool could not be started");
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    ::pclose(pipe);
    json::Value listing = json::parse(output);
    return listing.as_array().at(0).as_object();
}

}  // namespace orvane::testing
