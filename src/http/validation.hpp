#pragma once
// Turns a request's JSON body or its query into a declared record; a request that does
// not fit raises ValidationFailure, which the application answers with 422.
#include "http/message.hpp"
#include "models/record_of.hpp"

namespace orvane::http {

// application/json, or a type ending in "+json".
bool is_json_content_type(const std::string& content_type);

// The validated fields, in declaration order; texts with a NUL character are refused
// (models::refuse_nul_characters), and a query whose names or values are not UTF-8
// answers 400.
json::Object body_record(const Request& request, const models::Record& record);
json::Object query_record(const Request& request, const models::Record& record);

// Reads validated fields into the record's struct; a nested check that fails is the
// request's failure like the flat ones.
template <class T>
T as_request_struct(const models::RecordOf<T>& record, json::Object fields) {
    try {
        return record.read(std::move(fields));
    } catch (const ValidationFailure& failure) {
        throw RequestValidationFailure(failure);
    }
}

// The request's body or query as the record's struct.
template <class T>
T body_record(const Request& request, const models::RecordOf<T>& record) {
    return as_request_struct(record, body_record(request, static_cast<const models::Record&>(record)));
}
template <class T>
T query_record(const Request& request, const models::RecordOf<T>& record) {
    return as_request_struct(record, query_record(request, static_cast<const models::Record&>(record)));
}

}  // namespace orvane::http
