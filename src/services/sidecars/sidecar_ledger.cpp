/*
 * Keeps a map from photo to the last seen sidecar state, backed by a whole JSON file and an
 * append-only journal. The first access loads the file and then replays the journal over it, so
 * later lines win. `record` changes the map and appends a line; `save` writes the whole map,
 * removes the journal and resets the unsaved count. One mutex covers loading, recording, saving
 * and moving, and `load` relies on its caller to hold it.
 */
#include "services/sidecars/sidecar_ledger.hpp"

#include "console.hpp"
#include "file_replacement.hpp"
#include "json/posix_file.hpp"

#include <fcntl.h>

#include <sstream>
#include <utility>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// How much of the ledger's text is gathered before it is written.
constexpr std::size_t SAVE_PIECE_BYTES = std::size_t{1} << 20;

json::Value optional_number(const std::optional<int>& number) {
    return number ? json::Value(*number) : json::Value(nullptr);
}

// A null, missing or non-integer member reads as absent, so what optional_number writes for an
// empty value comes back empty.
std::optional<int> number_of(const json::Object& entry, std::string_view key) {
    const json::Value* value = entry.if_contains(key);
    if (!value || !value->is_int64()) return std::nullopt;
    return static_cast<int>(value->get_int64());
}

std::int64_t whole(const json::Value& value) { return value.is_int64() ? value.get_int64() : 0; }

json::Object entry_json(const SidecarSeen& seen) {
    json::Object files;
    // Device and inode are unsigned but stored as signed numbers, which entry_of casts back:
    // 2^64-1 is written as -1 and returns as 2^64-1. The order of the five numbers must match the
    // indexes read there.
    for (const auto& [name, identity] : seen.files)
        files[name] = json::Array{static_cast<std::int64_t>(identity.device), static_cast<std::int64_t>(identity.inode),
                                  identity.size, identity.modified_ns, identity.changed_ns};
    json::Array albums(seen.properties.albums.begin(), seen.properties.albums.end());
    return json::Object{{"files", std::move(files)},
                        {"rating", optional_number(seen.properties.rating)},
                        {"pick", optional_number(seen.properties.pick)},
                        {"stars", optional_number(seen.properties.stars)},
                        {"albums", std::move(albums)}};
}

// Members of the wrong kind are skipped rather than refused, so one odd member does not cost the
// rest of the entry.
SidecarSeen entry_of(const json::Object& entry) {
    SidecarSeen seen;
    if (const json::Value* files = entry.if_contains("files"); files && files->is_object()) {
        for (const auto& file : files->get_object()) {
            // Four numbers in ledgers written before the change time was kept: such a file
            // counts as changed once, and is read and written again.
            if (!file.value().is_array() || file.value().get_array().size() < 4) continue;
            const json::Array& parts = file.value().get_array();
            seen.files[std::string(file.key())] =
                json::FileIdentity{static_cast<std::uint64_t>(whole(parts[0])), static_cast<std::uint64_t>(whole(parts[1])),
                                   whole(parts[2]), whole(parts[3]), parts.size() > 4 ? whole(parts[4]) : 0};
        }
    }
    seen.properties.rating = number_of(entry, "rating");
    seen.properties.pick = number_of(entry, "pick");
    seen.properties.stars = number_of(entry, "stars");
    if (const json::Value* albums = entry.if_contains("albums"); albums && albums->is_array())
        for (const json::Value& album : albums->get_array())
            if (album.is_string()) seen.properties.albums.emplace_back(album.get_string());
    return seen;
}

// Only the last extension is dropped: "shoot.json" with ".sidecars.json" gives
// "shoot.sidecars.json". The suffix is joined with +=, as / would make it a name inside a folder.
fs::path beside(const fs::path& project_file, std::string_view suffix) {
    fs::path path = project_file;
    path.replace_extension();
    path += suffix;
    return path;
}

std::string read_or_empty(const fs::path& file) {
    try {
        return json::read_file(file);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

SidecarLedger::SidecarLedger(const fs::path& project_file)
    : file_(beside(project_file, ".sidecars.json")), journal_(beside(project_file, ".sidecars.journal")) {}

void SidecarLedger::load() {
    // The flag is set before reading, so the files are tried once even when they turn out damaged.
    if (std::exchange(loaded_, true)) return;
    try {
        std::string text = read_or_empty(file_);
        json::Value all = text.empty() ? json::Value(json::Object{}) : json::parse(text);
        for (const auto& entry : all.as_object())
            if (entry.value().is_object()) entries_[std::string(entry.key())] = entry_of(entry.value().get_object());
    } catch (const std::exception& failure) {
        print_line("The sidecar ledger " + file_.string() + " is damaged and was set aside: " + failure.what());
        // Drops whatever was taken before the failure. The journal is still replayed afterwards,
        // onto an empty map.
        entries_.clear();
    }
    // A line cut short by a crash is the last one, and is passed over like any damaged one.
    std::istringstream lines(read_or_empty(journal_));
    for (std::string line; std::getline(lines, line);) {
        try {
            json::Value value = json::parse(line);
            const json::Object& entry = value.as_object();
            entries_[std::string(entry.at("photo").as_string())] = entry_of(entry);
            // Replayed lines count as unsaved, so the next `save` folds them into the file even if
            // nothing new is recorded. Two lines for one photo count as two.
            ++unsaved_;
        } catch (const std::exception&) {
        }
    }
}

const std::map<std::string, SidecarSeen>& SidecarLedger::entries() {
    std::lock_guard guard(files_mutex_);
    load();
    return entries_;
}

// The pointer leads into the map itself. Adding other photos leaves it valid, but a `record` for
// the same photo changes what it shows.
const SidecarSeen* SidecarLedger::find(const std::string& photo) {
    const std::map<std::string, SidecarSeen>& all = entries();
    auto found = all.find(photo);
    return found == all.end() ? nullptr : &found->second;
}

void SidecarLedger::record(const std::string& photo, SidecarSeen seen) {
    std::lock_guard guard(files_mutex_);
    load();
    // The line is built before `seen` is moved into the map, which would leave nothing to write.
    json::Object line = entry_json(seen);
    line["photo"] = photo;
    entries_[photo] = std::move(seen);
    ++unsaved_;
    try {
        json::detail::PosixFile journal(journal_, O_WRONLY | O_CREAT | O_APPEND, 0666);
        // Compact JSON escapes line breaks inside strings, so the newline added here is the only
        // one and `load` can split the journal by lines.
        journal.write_all(json::to_compact_text(line) + "\n");
        journal.close();
    } catch (const std::exception& failure) {
        // The entry is already in the map and counted as unsaved, so a later `save` still writes
        // it.
        print_line("The sidecar ledger's journal could not be written: " + std::string(failure.what()));
    }
}

void SidecarLedger::save() {
    std::lock_guard guard(files_mutex_);
    // Also covers a ledger never loaded: its count is 0, so an empty map cannot replace a file
    // that has not been read yet.
    if (unsaved_ == 0) return;
    // Written entry by entry: the ledger of a large shoot as one JSON value would be many
    // times the size of the entries themselves.
    replace_atomically(file_, [&](const fs::path& temporary) {
        json::detail::PosixFile file(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
        std::string text = "{";
        for (const auto& [photo, seen] : entries_) {
            // Comparing addresses tells the first entry, which takes no comma before it.
            if (&photo != &entries_.begin()->first) text += ',';
            text += json::to_compact_text(json::Value(photo)) + ':' + json::to_compact_text(entry_json(seen));
            // The exchange hands over the gathered text and leaves an empty string for the next
            // piece.
            if (text.size() >= SAVE_PIECE_BYTES) file.write_all(std::exchange(text, std::string()));
        }
        file.write_all(text + '}');
        file.close();
    });
    std::error_code ignored;
    // The journal goes only after the new file is in place. If the replacement throws, journal and
    // count stay as they were; if the journal outlives the save, replaying it ends in the same
    // entries.
    fs::remove(journal_, ignored);
    unsaved_ = 0;
}

void SidecarLedger::move_to(const fs::path& project_file) {
    std::lock_guard guard(files_mutex_);
    fs::path file = beside(project_file, ".sidecars.json");
    fs::path journal = beside(project_file, ".sidecars.journal");
    for (auto [from, to] : {std::pair{&file_, &file}, std::pair{&journal_, &journal}}) {
        std::error_code error;
        fs::rename(*from, *to, error);
        // A file that does not exist is no failure: a ledger with nothing recorded has none, and
        // one just saved has no journal.
        if (error && error != std::errc::no_such_file_or_directory)
            print_line("The sidecar ledger " + from->string() + " could not follow its project: " + error.message());
    }
    // The names change even when a rename failed, so later writes go beside the project's new
    // place.
    file_ = std::move(file);
    journal_ = std::move(journal);
}

}  // namespace orvane
