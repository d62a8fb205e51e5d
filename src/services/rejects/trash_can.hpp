#pragma once
// The desktop's trash as file managers share it: a trashed file lies in <trash>/files/
// under a name unique there, and <trash>/info/<that name>.trashinfo says where it came
// from and when, so that any file manager can list it and put it back. A file goes to the
// home trash when it lies on the home trash's file system, else to the trash at the top
// of its own file system (<top>/.Trash/<uid> when the administrator made .Trash, else
// <top>/.Trash-<uid>). Files are only ever renamed into a trash, never copied and never
// deleted, so a file that cannot be renamed stays where it is.
#include <filesystem>
#include <set>
#include <string>

namespace orvane {

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that is not set.
std::filesystem::path home_trash();

// Where `file` goes in the trash: a path <trash>/files/<name> that neither files/ nor info/
// holds yet, nor `reserved` (the spots of a batch planned before any file moves), which
// takes it. Makes the trash's folders when missing; raises IoError when no trash can take
// the file.
std::filesystem::path trash_spot(const std::filesystem::path& file, std::set<std::filesystem::path>& reserved);

// The info file that belongs to a trashed file.
std::filesystem::path trash_info_of(const std::filesystem::path& trashed);

// Writes the info file (refusing one that exists, which another program took meanwhile),
// then renames `file` to `trashed`; an info file whose rename failed is removed again.
// Raises IoError.
void move_to_trash(const std::filesystem::path& file, const std::filesystem::path& trashed);

// Renames a trashed file back to `original` (refusing to replace a file there) and removes
// its info file. Raises IoError.
void restore_from_trash(const std::filesystem::path& trashed, const std::filesystem::path& original);

}  // namespace orvane
