#pragma once
// Ignored photos leave the shoot: into a folder of rejects inside it, or to the desktop's
// trash, and back again. The project follows the files: a moved photo keeps its record and
// every mark under its old path, with a `moved_away` member that says where its files are
// now ({"place": "folder" or "trash", "files": [[old path, new path], ...]}, the photo's own
// file first). Every batch goes through the move journal (move_journal.hpp), so a process
// killed midway loses nothing. A file that cannot be moved is named and left where it is.
#include "services/project/document_store.hpp"
#include "services/project/folder_scan.hpp"
#include "services/project/project_ref.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class MovePlace { Folder, Trash };

// Which files of a RAW+JPEG pair go; a photo without a pair always goes whole.
enum class PairFiles { Both, Raw, Jpeg };

struct MoveChoice {
    MovePlace place = MovePlace::Folder;
    std::string folder_name = std::string(DEFAULT_REJECTS_FOLDER);
    PairFiles pair_files = PairFiles::Both;
    bool pairs = true;  // the pairing setting
    // The photos asked for (the ones the person saw counted); those that are not ignored or
    // have moved already are passed by.
    std::vector<std::string> photos;
};

struct MoveFailure {
    std::string photo;
    std::string reason;
};

struct MoveOutcome {
    std::vector<std::string> moved;  // relative photo paths whose files moved
    std::vector<MoveFailure> failed;
    DocumentEdit edit;
};

// A folder name for the rejects must be one plain name: no separator, not "." or "..", not
// hidden, not empty. Raises InvalidValueError.
void require_rejects_folder_name(std::string_view name);

// Moves the listed photos that are ignored and still in the shoot. A folder of
// rejects gets the marker file of folder_scan.hpp, which keeps scans out of it.
MoveOutcome move_ignored_photos(const ProjectRef& project, const MoveChoice& choice);

// Moves the listed photos' files back to their old paths.
MoveOutcome put_back_photos(const ProjectRef& project, const std::vector<std::string>& photos);

// Settles a journal that a killed process left (move_journal.hpp) and writes the document;
// nothing when there is none.
void settle_interrupted_moves(const std::filesystem::path& project_file);

}  // namespace orvane
