#include "http/validation.hpp"

#include "json/utf8.hpp"

#include <strings.h>

namespace orvane::http {
namespace {

[[noreturn]] void body_problem(const models::Record& record, std::string type, std::string message) {
    json::Array problems;
    problems.push_back(json::Object{{"type", std::move(type)}, {"loc", json::Array{"body"}}, {"msg", message}});
    throw RequestValidationFailure(models::validation_failure(record.name, std::move(problems)));
}

template <class Build>
json::Object as_request_record(const models::Record& record, Build build) {
    json::Object fields;
    try {
        fields = build();
    } catch (const ValidationFailure& failure) {
        throw RequestValidationFailure(failure);
    }
    models::refuse_nul_characters(fields, record);
    return fields;
}

// A percent-encoded byte (%ff) may decode to text that is not UTF-8, which no field takes.
void refuse_non_utf8_query(const Request& request) {
    for (const auto& [name, value] : request.query)
        if (json::find_utf8_fault(name) || json::find_utf8_fault(value))
            throw HttpError(400, "The query parameter '" + json::utf8_from_utf8_or_latin1(name) +
                                     "' is not valid UTF-8 text.");
}

}  // namespace

// Only JSON bodies are taken: a cross-site form post cannot carry this content type
// without a preflight, which the cross-origin layer refuses for unknown origins.
bool is_json_content_type(const std::string& content_type) {
    std::string_view type = content_type;
    type = type.substr(0, type.find(';'));
    type = json::trim(type);
    if (type.size() == 16 && strncasecmp(type.data(), "application/json", 16) == 0) return true;
    return type.size() > 5 && strncasecmp(type.data() + type.size() - 5, "+json", 5) == 0;
}

json::Object body_record(const Request& request, const models::Record& record) {
    if (!is_json_content_type(request.header("Content-Type")))
        body_problem(record, "content_type", "Expected a JSON body with the content type application/json");
    json::Value body;
    try {
        body = json::parse(request.body);
    } catch (const InvalidValueError& error) {
        body_problem(record, "json_invalid", std::string("JSON decode error: ") + error.what());
    }
    // Stored, a NaN or an infinity would make every later answer holding it unreadable.
    if (json::holds_non_finite(body)) body_problem(record, "finite_number", "Input should be a finite number");
    return as_request_record(record, [&] { return models::validate(record, body, models::Source::Body); });
}

json::Object query_record(const Request& request, const models::Record& record) {
    refuse_non_utf8_query(request);
    return as_request_record(record, [&] { return models::validate_query(record, request.query); });
}

}  // namespace orvane::http
