/*
 * Carries out the renames of a photo and its sidecars as one unit, and finishes or undoes units
 * that were cut short. carry_out steps through a unit's files and steps back on failure;
 * settle_journal reads the written plan back and lets settle decide each unit from what is on
 * disk. Both use step_forward and step_back, which choose between a plain rename and the trash
 * functions by the unit's crossing. A journal has to be written before the first rename and
 * removed only after the document is stored.
 */
#include "services/rejects/move_journal.hpp"

#include "failures.hpp"
#include "platform/files.hpp"
#include "services/path_exists.hpp"
#include "json/safe_write.hpp"
#include "services/file_rename.hpp"
#include "services/rejects/trash_can.hpp"

#include <unistd.h>

#include <cerrno>

namespace orvane {
namespace fs = std::filesystem;

namespace {

void rename_or_raise(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    // A false answer means the target name is taken, and it becomes an error so that callers
    // handle it like other failed moves.
    if (!rename_without_replacing(from, to))
        IoError::raise(std::make_error_code(std::errc::file_exists), to);
}

void step_forward(const FileMove& file, TrashCrossing trash) {
    if (trash == TrashCrossing::In) return move_to_trash(file.from, file.to);
    if (trash == TrashCrossing::Out) {
        std::error_code error;
        fs::create_directories(file.to.parent_path(), error);
        return restore_from_trash(file.from, file.to);
    }
    rename_or_raise(file.from, file.to);
}

void step_back(const FileMove& file, TrashCrossing trash) {
    // For In the trashed path is `to`, for Out it is `from`; undoing a step therefore uses the
    // opposite trash function with the two paths swapped.
    if (trash == TrashCrossing::In) return restore_from_trash(file.to, file.from);
    if (trash == TrashCrossing::Out) return move_to_trash(file.to, file.from);
    rename_or_raise(file.to, file.from);
}

// An info file whose trashed file is not there: the rename it was written for never came.
void drop_lone_trash_info(const MoveUnit& unit) {
    if (unit.trash == TrashCrossing::None) return;
    for (const FileMove& file : unit.files) {
        // The side of the move that lies in the trash.
        const fs::path& trashed = unit.trash == TrashCrossing::In ? file.to : file.from;
        if (!name_taken(trashed)) platform::remove_file(trash_info_of(trashed));
    }
}

std::string_view crossing_name(TrashCrossing trash) {
    return trash == TrashCrossing::In ? "in" : trash == TrashCrossing::Out ? "out" : "none";
}

TrashCrossing crossing_named(std::string_view name) {
    return name == "in" ? TrashCrossing::In : name == "out" ? TrashCrossing::Out : TrashCrossing::None;
}

json::Value unit_json(const MoveUnit& unit) {
    json::Array files;
    // Each file is stored as a pair, old path first; unit_of reads the pairs back in that order.
    for (const FileMove& file : unit.files) files.push_back(json::Array{file.from.string(), file.to.string()});
    return json::Object{{"photo", unit.photo},
                        {"files", std::move(files)},
                        {"trash", crossing_name(unit.trash)},
                        {"before", unit.before},
                        {"after", unit.after}};
}

MoveUnit unit_of(const json::Value& value) {
    const json::Object& entry = value.as_object();
    MoveUnit unit{std::string(entry.at("photo").as_string()), {}, crossing_named(entry.at("trash").as_string()),
                  entry.at("before"), entry.at("after")};
    for (const json::Value& file : entry.at("files").as_array()) {
        const json::Array& pair = file.as_array();
        unit.files.push_back({std::string(pair.at(0).as_string()), std::string(pair.at(1).as_string())});
    }
    // settle takes the first file as the photo itself, so a unit without files is refused here.
    if (unit.files.empty()) throw InvalidValueError("a journal entry without files");
    return unit;
}

std::vector<MoveUnit> read_journal(const fs::path& journal) {
    json::Value parsed = json::parse(json::read_file(journal));
    std::vector<MoveUnit> units;
    for (const json::Value& entry : parsed.as_object().at("units").as_array()) units.push_back(unit_of(entry));
    return units;
}

// Brings the unit's files wholly to one side (see the header) and answers whether that is
// the side after the move.
bool settle(const MoveUnit& unit) {
    const FileMove& own = unit.files.front();
    // The photo counts as arrived only when the new name exists and the old one does not. With
    // both present, or neither, the unit is settled to the side before the move.
    bool arrived = name_taken(own.to) && !name_taken(own.from);
    for (std::size_t index = 1; index < unit.files.size(); ++index) {
        const FileMove& file = unit.files[index];
        try {
            // A sidecar is moved only when it is on the wrong side and its name on the other side
            // is free. Files already in place are passed over, so settling the same journal twice
            // does no harm.
            if (arrived && name_taken(file.from) && !name_taken(file.to)) step_forward(file, unit.trash);
            if (!arrived && name_taken(file.to) && !name_taken(file.from)) step_back(file, unit.trash);
        } catch (const IoError&) {
            // A sidecar that cannot follow stays where it is; the photo is settled all the same.
        }
    }
    // Comes after the sidecars have moved, because only then is it known which trashed files are
    // really there.
    drop_lone_trash_info(unit);
    return arrived;
}

}  // namespace

fs::path journal_of(const fs::path& project_file) { return fs::path(project_file.string() + ".moves"); }

void write_journal(const fs::path& project_file, const std::vector<MoveUnit>& units) {
    json::Array entries;
    for (const MoveUnit& unit : units) entries.push_back(unit_json(unit));
    json::write_json_holding_lock(journal_of(project_file), json::Object{{"units", std::move(entries)}});
}

void remove_journal(const fs::path& project_file) {
    std::error_code error;
    fs::remove(journal_of(project_file), error);
}

void carry_out(const MoveUnit& unit) {
    std::size_t done = 0;
    try {
        for (; done < unit.files.size(); ++done) step_forward(unit.files[done], unit.trash);
    } catch (const IoError&) {
        // `done` is the index of the file that failed, and the test lowers it before the body
        // runs: a failure at index 2 steps back file 1, then file 0.
        while (done-- > 0) {
            try {
                step_back(unit.files[done], unit.trash);
            } catch (const IoError&) {
                // Left for the journal to settle at the next load.
            }
        }
        // Raises the failure that stopped the move, not one met while stepping back.
        throw;
    }
}

bool settle_journal(const fs::path& project_file, json::Object& photos) {
    fs::path journal = journal_of(project_file);
    if (!name_taken(journal)) return false;
    std::vector<MoveUnit> units;
    try {
        units = read_journal(journal);
    } catch (const std::exception&) {
        // Answers true although nothing was settled, so that the caller goes on to remove the
        // journal.
        return true;
    }
    for (const MoveUnit& unit : units) {
        bool arrived = settle(unit);
        // A photo that has since left the document still has its files settled; there is just no
        // record to update.
        json::Object* photo = photos.contains(unit.photo) ? photos.at(unit.photo).if_object() : nullptr;
        if (photo) set_moved_away(*photo, arrived ? unit.after : unit.before);
    }
    return true;
}

void set_moved_away(json::Object& photo, const json::Value& member) {
    if (member.is_null()) photo.erase(MOVED_AWAY);
    else photo[MOVED_AWAY] = member;
}

}  // namespace orvane
