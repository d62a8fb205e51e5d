/*
 * Moves ignored photos with their sidecars to the trash or to a rejects folder, and puts moved
 * photos back. Both directions run through journalled_edit: inside one document edit it settles
 * any leftover journal, lets a plan function turn the chosen photos into units, and has
 * carry_out_all write the journal, rename the files and update the records. The journal is removed
 * once the edit has returned. What a record keeps under MOVED_AWAY after a move is what
 * return_unit later reads to reverse it. A photo that cannot go is listed in the outcome, and the
 * others carry on.
 */
#include "services/rejects/photo_moves.hpp"

#include "failures.hpp"
#include "services/path_exists.hpp"
#include "services/photo_formats.hpp"
#include "services/project/folder_scan.hpp"
#include "services/rejects/move_journal.hpp"
#include "services/rejects/trash_can.hpp"
#include "services/sidecars/sidecar_files.hpp"
#include "services/text_case.hpp"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// `wanted`, or "<stem> (2)<extension>" and on, the first that is neither on disk nor reserved.
fs::path free_name(const fs::path& wanted, std::set<fs::path>& reserved) {
    std::string stem = wanted.stem().string();
    std::string extension = wanted.extension().string();
    for (int number = 1;; ++number) {
        fs::path name = number == 1 ? wanted
                                    : wanted.parent_path() / (stem + " (" + std::to_string(number) + ")" + extension);
        // Planned files are not on disk yet, so `reserved` keeps two photos of one batch from
        // being given the same name. If IMG_1.CR2 is taken or reserved, IMG_1 (2).CR2 is tried
        // next.
        if (!name_taken(name) && reserved.insert(name).second) return name;
    }
}

json::Object& photos_in(json::Object& document) {
    json::Value* photos = document.if_contains("photos");
    if (!photos || !photos->is_object()) throw TypeFailure("The project document's 'photos' is not an object.");
    return photos->get_object();
}

bool is_ignored(const json::Value& record) {
    const json::Object* photo = record.if_object();
    // A photo already moved away is not picked again, so its record of where the files came from
    // is not overwritten.
    if (!photo || photo->contains(MOVED_AWAY)) return false;
    const json::Value* status = photo->if_contains("status");
    return status && status->is_string() && status->get_string() == "ignored";
}

// The folder and lower-cased stem that a base-name sidecar is shared under.
std::string sidecar_group(std::string_view key) {
    // For a key without a slash rfind gives npos, and adding one wraps to zero, so the whole key
    // is taken as the file name.
    std::string_view extension = file_name_extension(key.substr(key.rfind('/') + 1));
    return lower_case(key.substr(0, key.size() - extension.size()));
}

// The photos that go, in document order.
std::vector<std::string> photos_to_move(const json::Object& photos, const MoveChoice& choice) {
    std::unordered_set<std::string> listed(choice.photos.begin(), choice.photos.end());
    std::unordered_set<std::string> left_out;
    // When only one file of each pair is to go, its partner is left out even if it is ignored and
    // listed. Pairs are formed from all photos in the document, not just the ignored ones.
    if (choice.pairs && choice.pair_files != PairFiles::Both) {
        for (const auto& [raw, jpeg] : raw_jpeg_pairs(photo_keys(photos)))
            left_out.insert(choice.pair_files == PairFiles::Raw ? jpeg : raw);
    }
    std::vector<std::string> moving;
    for (const auto& entry : photos) {
        std::string key(entry.key());
        if (!is_ignored(entry.value()) || left_out.contains(key)) continue;
        if (!listed.contains(key)) continue;
        moving.push_back(std::move(key));
    }
    return moving;
}

// Plans where the files of each moving photo go. A sidecar named after the base name alone
// can serve several photos of one folder (IMG_1.CR2 and IMG_1.JPG): it goes only when all of
// them go, and then with the first.
class MovePlan {
public:
    // Compares, for each group, how many photos the document has with how many are moving.
    // IMG_1.CR2 and IMG_1.JPG form a group of two; if only one moves, a shared IMG_1.xmp stays.
    // `choice` is held by reference and must outlive the plan.
    MovePlan(const fs::path& root, const json::Object& photos, const std::vector<std::string>& moving,
             const MoveChoice& choice)
        : root_(root), choice_(choice) {
        for (const auto& entry : photos) ++group_size_[sidecar_group(entry.key())];
        for (const std::string& key : moving) ++group_moving_[sidecar_group(key)];
    }

    // The photo's unit; raises IoError when it cannot go.
    MoveUnit unit_of(const std::string& key) {
        fs::path photo = root_ / key;
        // Checked before a name is reserved, so a missing photo takes no place in the plan.
        if (!fs::is_regular_file(photo)) throw NotFoundError("The file is not in the shoot folder.");
        fs::path target = choice_.place == MovePlace::Trash
                              ? trash_spot(photo, reserved_)
                              : free_name(root_ / choice_.folder_name / key, reserved_);
        // The photo's own file must come first, since settling a journal judges the whole unit by
        // it. `before` is null because only photos without a MOVED_AWAY member are chosen.
        MoveUnit unit{key, {{photo, target}}, choice_.place == MovePlace::Trash ? TrashCrossing::In : TrashCrossing::None,
                      nullptr, nullptr};
        for (const fs::path& sidecar : sidecars_that_go(key, photo))
            unit.files.push_back({sidecar, sidecar_target(photo, sidecar, target)});
        json::Array files;
        for (const FileMove& file : unit.files) files.push_back(json::Array{file.from.string(), file.to.string()});
        // Holds the old and new path of each file, sidecars included, which is all that
        // return_unit needs to bring them back.
        unit.after = json::Object{{"place", choice_.place == MovePlace::Trash ? "trash" : "folder"},
                                  {"files", std::move(files)}};
        return unit;
    }

private:
    std::vector<fs::path> sidecars_that_go(const std::string& key, const fs::path& photo) {
        std::vector<fs::path> going;
        std::string group = sidecar_group(key);
        bool group_goes = group_moving_[group] >= group_size_[group];
        for (const fs::path& sidecar : existing_sidecars(SidecarUnit{root_, {key}, true})) {
            // IMG_1.CR2.xmp without its last extension is the photo's full name, so it belongs to
            // that photo alone and goes whatever its group does. IMG_1.xmp matches just the base
            // name and depends on the group.
            bool full_name = sidecar.stem() == photo.filename();
            if (claimed_.contains(sidecar) || (!full_name && !group_goes)) continue;
            // A shared sidecar can be found again for the next photo of its group; the claim keeps
            // it from being planned twice.
            claimed_.insert(sidecar);
            going.push_back(sidecar);
        }
        return going;
    }

    // Named after the photo's new name, the way it was named after the old one.
    fs::path sidecar_target(const fs::path& photo, const fs::path& sidecar, const fs::path& target) {
        // Cuts off the photo's stem and keeps the rest. For IMG_1.CR2 moving to IMG_1 (2).CR2, the
        // sidecar IMG_1.CR2.xmp leaves ".CR2.xmp" and becomes IMG_1 (2).CR2.xmp.
        std::string rest = sidecar.filename().string().substr(photo.stem().string().size());
        fs::path wanted = target.parent_path() / (target.stem().string() + rest);
        if (choice_.place == MovePlace::Trash) {
            // In the trash both the file's name and the name of its info file must be free;
            // otherwise the sidecar gets a spot of its own and may no longer match the photo's new
            // name.
            if (!name_taken(wanted) && !name_taken(trash_info_of(wanted)) && reserved_.insert(wanted).second) return wanted;
            return trash_spot(sidecar, reserved_);
        }
        return free_name(wanted, reserved_);
    }

    fs::path root_;
    const MoveChoice& choice_;
    std::unordered_map<std::string, std::size_t> group_size_;
    std::unordered_map<std::string, std::size_t> group_moving_;
    std::set<fs::path> claimed_;
    std::set<fs::path> reserved_;
};

// The unit that brings a moved photo's files back to where they were.
MoveUnit return_unit(const std::string& key, const json::Object& member) {
    const json::Value* place = member.if_contains("place");
    bool trash = place && place->is_string() && place->get_string() == "trash";
    // The present member becomes `before` and null becomes `after`, so a successful return takes
    // MOVED_AWAY off the record and an interrupted one can keep it.
    MoveUnit unit{key, {}, trash ? TrashCrossing::Out : TrashCrossing::None, member, nullptr};
    for (const json::Value& file : member.at("files").as_array()) {
        const json::Array& pair = file.as_array();
        // The pair is read in reverse: the place the file was moved to is now where it comes from.
        unit.files.push_back({std::string(pair.at(1).as_string()), std::string(pair.at(0).as_string())});
    }
    if (unit.files.empty()) throw InvalidValueError("The photo's record names no moved file.");
    // Checked while planning, so that a photo that cannot return is reported before any of its
    // files is touched.
    if (!name_taken(unit.files.front().from))
        throw NotFoundError(trash ? "The file is no longer in the trash." : "The file is no longer where it was moved.");
    if (name_taken(unit.files.front().to)) throw AlreadyExistsError("Another file now has its name in the shoot folder.");
    return unit;
}

// Folders of rejects that a put-back emptied go too, up to the shoot folder.
void remove_emptied_folders(const MoveUnit& unit, const fs::path& root) {
    for (const FileMove& file : unit.files) {
        std::error_code error;
        // The climb ends at the shoot folder, or at the root of the file system when the folder
        // does not lie below the shoot.
        for (fs::path folder = file.from.parent_path(); folder != root && folder.has_relative_path();
             folder = folder.parent_path()) {
            // fs::remove does not delete a folder that still has something in it, so the climb
            // stops at the first one in use. A rejects folder that holds its marker therefore
            // stays.
            if (!fs::remove(folder, error)) break;
        }
    }
}

// The folder holds the marker that keeps scans out of it, whatever its name.
void mark_rejects_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // An existing marker is left as it is.
    if (error || name_taken(folder / REJECTS_MARKER)) return;
    std::ofstream(folder / REJECTS_MARKER) << "Orvane keeps the photos moved out of the shoot here; scans pass this folder by.\n";
}

// Writes the journal, carries out each unit and gives each record its result; the document
// is written by the caller's edit, and the journal is removed after it.
void carry_out_all(const fs::path& project_file, json::Object& photos, const std::vector<MoveUnit>& units,
                   MoveOutcome& outcome) {
    if (units.empty()) return;
    // Written in full before the first rename, so that a process killed at any later point leaves
    // a plan for the next load to settle.
    write_journal(project_file, units);
    for (const MoveUnit& unit : units) {
        try {
            carry_out(unit);
        } catch (const IoError& failure) {
            outcome.failed.push_back({unit.photo, failure.what()});
            // The record is left unchanged, as carry_out has already tried to step the unit's
            // files back.
            continue;
        }
        set_moved_away(photos.at(unit.photo).as_object(), unit.after);
        outcome.moved.push_back(unit.photo);
    }
}

template <class Plan>
MoveOutcome journalled_edit(const ProjectRef& project, Plan&& plan) {
    MoveOutcome outcome;
    outcome.edit = edit_document(project.file, [&](json::Object& document) {
        json::Object& photos = photos_in(document);
        // Must come before the plan: the records have to say where the files really are before
        // photos are chosen from them, and a new journal is written to the same path as the old
        // one.
        settle_journal(project.file, photos);
        std::vector<MoveUnit> units = plan(document, photos, outcome);
        carry_out_all(project.file, photos, units, outcome);
    });
    // Reached only when the edit has returned. If it raises, the journal stays and the renames
    // already made can still be matched to the records.
    remove_journal(project.file);
    return outcome;
}

}  // namespace

void require_rejects_folder_name(std::string_view name) {
    // The name is joined to the shoot folder to form the target, so a separator or ".." could lead
    // to another place. Names with a leading dot are refused as well.
    bool plain = !name.empty() && name != "." && name != ".." && !name.starts_with('.') &&
                 name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
                 name.find('\0') == std::string_view::npos;
    if (!plain)
        throw InvalidValueError("The folder for rejected photos must be one plain folder name inside the shoot, not '" +
                                std::string(name) + "'.");
}

MoveOutcome move_ignored_photos(const ProjectRef& project, const MoveChoice& choice) {
    if (choice.place == MovePlace::Folder) require_rejects_folder_name(choice.folder_name);
    // Made absolute because these paths go into the journal and the records, and must still hold
    // when a later process runs from another working directory.
    fs::path root = fs::absolute(fs::path(project.folder));
    return journalled_edit(project, [&](json::Object&, json::Object& photos, MoveOutcome& outcome) {
        std::vector<std::string> moving = photos_to_move(photos, choice);
        MovePlan plan(root, photos, moving, choice);
        std::vector<MoveUnit> units;
        for (const std::string& key : moving) {
            try {
                units.push_back(plan.unit_of(key));
            } catch (const IoError& failure) {
                outcome.failed.push_back({key, failure.what()});
            }
        }
        // Marked before the photos arrive, and only when at least one photo has a plan, so a
        // request that moves nothing creates no folder.
        if (choice.place == MovePlace::Folder && !units.empty()) mark_rejects_folder(root / choice.folder_name);
        return units;
    });
}

MoveOutcome put_back_photos(const ProjectRef& project, const std::vector<std::string>& listed) {
    fs::path root = fs::absolute(fs::path(project.folder));
    // Declared outside the edit because the folders are cleared after it; the plan function
    // returns a copy.
    std::vector<MoveUnit> units;
    MoveOutcome outcome = journalled_edit(project, [&](json::Object&, json::Object& photos, MoveOutcome& outcome) {
        for (const std::string& key : listed) {
            const json::Value* record = photos.if_contains(key);
            const json::Value* member = record && record->is_object() ? record->get_object().if_contains(MOVED_AWAY) : nullptr;
            // A listed photo that is unknown or was not moved is passed over and appears neither
            // as moved nor as failed.
            if (!member || !member->is_object()) continue;
            try {
                units.push_back(return_unit(key, member->get_object()));
            } catch (const Failure& failure) {
                outcome.failed.push_back({key, failure.what()});
            }
        }
        return units;
    });
    // Runs after the document is stored. A unit that failed still has its file in the old folder,
    // so that folder is not empty and is kept.
    for (const MoveUnit& unit : units) remove_emptied_folders(unit, root);
    return outcome;
}

void settle_interrupted_moves(const fs::path& project_file) {
    // Without a journal the document is not opened for editing at all.
    if (!name_taken(journal_of(project_file))) return;
    edit_document(project_file, [&](json::Object& document) { settle_journal(project_file, photos_in(document)); });
    // Comes after the edit, so that the journal outlives a failure to store the settled records.
    remove_journal(project_file);
}

}  // namespace orvane
