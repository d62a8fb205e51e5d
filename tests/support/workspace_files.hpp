#pragma once
// Files, folders and JSON read-back for the project workspace tests.
#include "json/json.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

void write_text(const std::filesystem::path& file, std::string_view text);  // creates parent folders
std::string read_text(const std::filesystem::path& file);

// A new empty folder under the temporary folder, its name starting with `name`.
std::filesystem::path make_folder(std::string_view name);

// "<path>?<name>=<value>" with the value URL-encoded.
std::string with_query(std::string_view path, std::string_view name, std::string_view value);

// Parsed by Boost.JSON's own parser with no extensions, as any other program would read it.
json::Value parse_plain(std::string_view text);

// The keys of an object, in their order.
std::vector<std::string> keys_of(const json::Value& object);

// The files beside `file` kept aside as damaged ("<name>.damaged-<time>").
std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& file);

// The project file of a folder in this test executable's app-data folder.
std::filesystem::path project_file_of(std::string_view folder);

// The folder's project document as stored, read by parse_plain.
json::Value stored_document(std::string_view folder);

// Stores the folder's project document in the file form, as every writer of project
// documents writes it.
void store_document(std::string_view folder, const json::Value& document);

}  // namespace orvane::testing
