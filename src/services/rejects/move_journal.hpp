#pragma once
// The journal of a batch of photo moves. Before the first file is renamed, every planned
// rename is written to a journal beside the project document, with the photo record's
// `moved_away` member before and after; the journal is removed once the document holds
// the result. A process killed in between leaves the journal, and the next load settles
// it from what lies on disk: a photo whose own file reached its new place has its other
// files (sidecars) brought after it and takes the record of after; any other photo has
// the files that moved brought back and keeps the record of before. So every photo ends
// up wholly in one place, and the document says which.
#include "json/json.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

// How the files of a unit cross the trash: into it, out of it, or not at all.
enum class TrashCrossing { None, In, Out };

struct FileMove {
    std::filesystem::path from;
    std::filesystem::path to;
};

// The moves of one photo record: its own file first, then its sidecar when it has one.
struct MoveUnit {
    std::string photo;
    std::vector<FileMove> files;
    TrashCrossing trash = TrashCrossing::None;
    json::Value before;  // the record's `moved_away` member before the move, null for none
    json::Value after;
};

// The record member that tells where a moved photo's files are now.
inline constexpr std::string_view MOVED_AWAY = "moved_away";

// <project file>.moves
std::filesystem::path journal_of(const std::filesystem::path& project_file);

// Written atomically; the caller holds the project document lock.
void write_journal(const std::filesystem::path& project_file, const std::vector<MoveUnit>& units);
void remove_journal(const std::filesystem::path& project_file);

// Renames the unit's files in order. When one fails, the ones already renamed go back and
// the failure is raised (IoError).
void carry_out(const MoveUnit& unit);

// Settles the journal a killed process left, if any (see above), writing the records to
// `photos`; answers whether there was one. The caller writes the document, then removes
// the journal. A journal that cannot be read is removed without settling anything.
bool settle_journal(const std::filesystem::path& project_file, json::Object& photos);

// Gives the record its `moved_away` member, or takes it away for null.
void set_moved_away(json::Object& photo, const json::Value& member);

}  // namespace orvane
