/*
 * Checks that a photo's folder is there before a change to it, remembering the folders found so
 * that each is looked up once per PhotoFolders object.
 */
#include "services/project/photo_folders.hpp"

#include "services/path_exists.hpp"

namespace orvane {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& folder) {
    std::error_code failure;
    return path_exists(folder) && fs::is_directory(folder, failure);
}

[[noreturn]] void refuse(const fs::path& folder, const std::string& photo, std::string_view which) {
    throw PhotoFolderGone(std::string(which) + " " + folder.string() + " is gone (deleted, renamed, or on a card or " +
                          "drive that is not connected), so the change to " + photo +
                          " was not made. Connect the card or drive, or locate the folder where the photos are now.");
}

}  // namespace

void PhotoFolders::require(const std::string& photo) {
    // An empty set means the shoot folder is still unchecked. Recording it as "" also answers for
    // photos directly in it, whose parent path is ""; "a/b/x.jpg" has parent "a/b".
    if (present_.empty()) {
        if (!is_folder(shoot_)) refuse(shoot_, photo, "The shoot folder");
        present_.insert("");
    }
    std::string parent = fs::path(photo).parent_path().generic_string();
    if (present_.contains(parent)) return;
    if (!is_folder(shoot_ / parent)) refuse(shoot_ / parent, photo, "The folder");
    present_.insert(parent);
}

}  // namespace orvane
