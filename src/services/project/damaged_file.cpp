#include "services/project/damaged_file.hpp"

#include "console.hpp"
#include "services/timestamp.hpp"

#include <algorithm>

namespace orvane {
namespace fs = std::filesystem;

std::string set_aside_damaged(const fs::path& file) {
    std::string time = utc_timestamp();
    std::replace(time.begin(), time.end(), ':', '-');  // a name every file system takes
    fs::path aside = file;
    aside += ".damaged-" + time;
    std::error_code error;
    fs::rename(file, aside, error);
    if (error) return "it could not be kept aside: " + error.message();
    return "it is kept as '" + aside.string() + "'";
}

void warn_unread(std::string_view warning, const fs::path& file, const json::StoredJson& stored) {
    if (stored.fault == json::StoredJson::Fault::Unreadable) print_line(std::string(warning) + stored.failure);
    if (stored.fault == json::StoredJson::Fault::Damaged)
        print_line(std::string(warning) + stored.failure + "; " + set_aside_damaged(file));
}

}  // namespace orvane
