#pragma once
// A JSON file the program keeps for itself (the settings, the recent list, a cache) or finds
// beside the photos, read back when it is there: a missing or blank file has no value, and
// neither has one that cannot be read or is not JSON, which is said, so that its reader can
// take its default and tell why.
#include "json/json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::json {

struct StoredJson {
    enum class Fault { None, Unreadable, Damaged };

    std::optional<Value> value;  // none: the reader's default
    Fault fault = Fault::None;   // why there is none, beyond a missing or blank file
    std::string failure;         // the failure's text, with a fault
};

// The file's value, parsed after a leading byte-order mark and surrounding white space.
// Bytes that are not UTF-8 are no text at all and raise Utf8Error.
StoredJson read_stored(const std::filesystem::path& file);

}  // namespace orvane::json
