#pragma once
// Turns a request's JSON body or its query into a declared record; a request that does
// not fit raises ValidationFailure, which the application answers with 422.
#include "http/message.hpp"
#include "models/record.hpp"

namespace orvane::http {

// application/json, or a type ending in "+json".
bool is_json_content_type(const std::string& content_type);

// A text with a NUL character cannot name a file or folder (the system would read it only
// up to the NUL): raises HttpError 400 naming the field. Every request record is checked.
void refuse_nul_characters(const json::Object& fields, const models::Record& record);

json::Object body_record(const Request& request, const models::Record& record);
json::Object query_record(const Request& request, const models::Record& record);

}  // namespace orvane::http
