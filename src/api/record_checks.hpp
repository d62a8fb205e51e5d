#pragma once
// Checks of request parts that a flat record declaration cannot express: a list of
// nested records and an object whose every value must be an object. Problems are
// reported like the record validator's, with the full location in `loc`.
#include "json/json.hpp"
#include "models/record.hpp"

#include <string>
#include <string_view>

namespace orvane::api {

// Validates each element of body[field] as `item`; answers the validated list.
json::Array validated_list(const json::Object& body, std::string_view field, const models::Record& item,
                           const std::string& record_name);

// Every value of the object body[field] must itself be an object.
void require_object_values(const json::Object& body, std::string_view field, const std::string& record_name);

// The whole number record[field] must lie in [low, high]; `place` is where the record
// stands in the body ({"body"} for the body itself).
void require_between(const json::Object& record, std::string_view field, long long low, long long high,
                     json::Array place, const std::string& record_name);

}  // namespace orvane::api
