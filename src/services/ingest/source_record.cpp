/*
 * Replays one source's journal into a map in memory, then keeps the file and the map in step. The
 * constructor reads the existing lines before it opens the same file for appending, so later
 * questions are answered from the map without touching the disk. Loading, looking up and adding
 * build their key with the same helper, which is how a copy recorded in one run is recognised in
 * the next. There is no lock around the map or the descriptor.
 */
#include "services/ingest/source_record.hpp"

#include "failures.hpp"
#include "platform/files.hpp"
#include "json/json.hpp"
#include "services/project/project_key.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// A member that is missing or not a string reads as empty, so a line without a capture time still
// loads, under a key whose last part is empty.
std::string text_member(const json::Object& line, std::string_view name) {
    const json::Value* value = line.if_contains(name);
    return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

}  // namespace

SourceRecord::SourceRecord(const fs::path& folder, const fs::path& source)
    : file_(folder / ("source_" + md5_hex(normalised_project_key(source.string())) + ".jsonl")) {
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) IoError::raise(failure, folder);
    std::ifstream in(file_, std::ios::binary);
    std::string text;
    bool ends_whole = true;
    while (std::getline(in, text)) {
        // getline reaches the end of the file only when the last line has no newline: "a\nb"
        // leaves this false, "a\nb\n" leaves it true. A new or empty file never enters the loop
        // and keeps the initial true.
        ends_whole = !in.eof();
        try {
            json::Value parsed = json::parse(text);
            if (!parsed.is_object()) continue;
            const json::Object& line = parsed.get_object();
            const json::Value* size = line.if_contains("size");
            if (!size || !size->is_number()) continue;
            verified_[identity(text_member(line, "file"), size->to_number<std::uintmax_t>(),
                               text_member(line, "capture_time"))]
                .insert(text_member(line, "destination"));
        } catch (const std::exception&) {
            // The line a killed run was writing; its copy is found again by its content.
        }
    }
    descriptor_ = platform::open_file(file_, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (descriptor_ < 0) IoError::raise(std::error_code(errno, std::generic_category()), file_);
    // A torn last line is closed, so that the next line starts a line of its own.
    if (!ends_whole && ::write(descriptor_, "\n", 1) != 1)
        IoError::raise(std::error_code(errno, std::generic_category()), file_);
}

SourceRecord::~SourceRecord() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// The newlines keep the parts apart. Without them "a1" of size 2 and "a" of size 12 would both
// begin with "a12".
std::string SourceRecord::identity(const std::string& relative, std::uintmax_t size, const std::string& capture_time) {
    return relative + '\n' + std::to_string(size) + '\n' + capture_time;
}

// The destination is compared as an exact string, so it must be spelled here just as it was when
// passed to add.
bool SourceRecord::verified_in(const CardFile& file, const std::string& capture_time,
                               const std::string& destination) const {
    auto found = verified_.find(identity(file.relative, file.size, capture_time));
    return found != verified_.end() && found->second.contains(destination);
}

std::size_t SourceRecord::verified_count(const std::string& destination) const {
    std::size_t count = 0;
    // Each file adds at most one, however many journal lines repeat the same copy, because its
    // destinations are a set.
    for (const auto& [file, destinations] : verified_) count += destinations.contains(destination) ? 1 : 0;
    return count;
}

void SourceRecord::add(const CardFile& file, const std::string& capture_time, const std::string& hash,
                       const std::string& destination, const fs::path& target) {
    json::Object line{{"file", file.relative},
                      {"size", static_cast<std::int64_t>(file.size)},
                      {"capture_time", capture_time},
                      {"hash", hash},
                      {"destination", destination},
                      {"target", target.generic_string()}};
    // One write per line: O_APPEND puts it whole after whatever is there.
    std::string text = json::to_compact_text(line) + '\n';
    if (::write(descriptor_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        IoError::raise(std::error_code(errno ? errno : EIO, std::generic_category()), file_);
    // Reached only once the line is written, so a failed write does not make the copy count as
    // verified for the rest of this run.
    verified_[identity(file.relative, file.size, capture_time)].insert(destination);
}

}  // namespace orvane
