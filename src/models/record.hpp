#pragma once
// Declared records: a request body, a query or a stored settings object is checked
// against its declaration once, and either becomes a complete object (fields in
// declaration order, defaults filled in) or a ValidationFailure listing every problem.
#include "json/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::models {

enum class Kind {
    Text,     // a JSON string, nothing else
    Flag,     // true/false, leniently 1/0 and the usual words
    Number,   // any number, leniently a text holding one; stored as a double
    Integer,  // a whole number, leniently a text holding one
    Object,   // a JSON object, kept as it is
    Any,      // any JSON value, kept as it is
};

struct Field {
    std::string name;
    Kind kind;
    bool nullable = false;
    std::optional<json::Value> default_value;  // absent: the field is required
    std::string documentation = {};
    std::vector<std::string> choices = {};  // a Text field's allowed values; empty: any text
};

struct Record {
    std::string name;
    std::vector<Field> fields;  // members that are not fields are dropped
};

// Where the data came from; it heads every problem's `loc` ("body" or "query").
enum class Source { Body, Query };

// The failure that lists `problems` (objects with `type`, `loc`, `msg`), its text naming
// each problem's place.
ValidationFailure validation_failure(const std::string& record_name, json::Array problems);

// Builds the record from a parsed value (a body, or a settings file's content).
json::Object validate(const Record& record, const json::Value& input, Source source = Source::Body);

// Builds the record from query parameters, whose values are all texts.
json::Object validate_query(const Record& record,
                            const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace orvane::models
