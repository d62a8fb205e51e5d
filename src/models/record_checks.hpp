#pragma once
// Checks of record parts that a flat field declaration cannot express: text free of NUL
// characters, a list of nested records, an object whose every value must be an object and a
// whole number within bounds.
// Problems are reported like the record validator's, with the full location in `loc`.
#include "json/json.hpp"
#include "models/record.hpp"

#include <cstdint>
#include <string_view>

namespace orvane::models {

// A field of a record: where a nested problem is located, and whose failure it is.
struct Place {
    std::string_view field;
    std::string_view record;
};

// A text with a NUL character cannot name a file or folder (the system would read it only
// up to the NUL): raises HttpError 400 naming the field. Every request record is checked.
void refuse_nul_characters(const json::Object& fields, const Record& record);

// Validates each element of `list` as `item` (and refuses NUL characters in its texts);
// answers the validated elements.
json::Array validated_list(const json::Value& list, const Record& item, const Place& place);

// Every value of `object` must itself be an object.
void require_object_values(const json::Object& object, const Place& place);

// The whole number must lie in [low, high]; `loc` is its full location in the request.
void require_between(std::int64_t number, std::int64_t low, std::int64_t high, json::Array loc,
                     std::string_view record);

}  // namespace orvane::models
