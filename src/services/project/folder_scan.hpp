#pragma once
// The folder scan behind project creation: every photo file below a folder, judged by
// its name alone, in the order the folders are walked.
#include "json/json.hpp"
#include "services/photo_formats.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A name ending in ".json" in any letter case.
bool is_json_file_name(std::string_view name);

// The file that marks a folder of rejected photos (services/rejects): a scan never takes
// the photos of a folder that holds it, nor of a top folder named "Rejected".
inline constexpr std::string_view REJECTS_MARKER = ".orvane-rejects";
inline constexpr std::string_view DEFAULT_REJECTS_FOLDER = "Rejected";

// Sub-folders that are never entered: hidden ones and the system's own.
bool is_skipped_folder_name(std::string_view name);

// Relative photo path (forward slashes) -> new photo record, walking top-down and depth
// first: a folder's files in listing order, then its sub-folders in listing order, each
// completely before the next. Links to folders are not entered; folders that cannot be
// listed are left out silently, and so are names that are not UTF-8 (no JSON text can
// hold them). Photo files of formats not taken are counted into `left_out` when given.
json::Object scan_photo_folder(const std::filesystem::path& root, CameraFormats formats = CameraFormats::Standard,
                               LeftOutFiles* left_out = nullptr);

// A folder that holds no photo Orvane can read is not made a project.
struct NoPhotosError : NotFoundError {
    using NotFoundError::NotFoundError;
};

// "No photo Orvane can read is in '<shown>'.", naming the photo files it does hold, if any,
// and what would take them.
std::string no_photos_sentence(std::string_view shown, const std::vector<LeftOutFormat>& left_out);

// The folder is the file-system root or lies in a system pseudo-file system (/proc, /sys,
// /dev): no shoot lives there, and a scan of it reads the whole machine, or without end.
struct UnsuitableFolderError : InvalidValueError {
    using InvalidValueError::InvalidValueError;
};

// Raises UnsuitableFolderError for such a folder (links resolved); `shown` is the folder
// as the person gave it, for the message.
void require_photo_folder(const std::filesystem::path& folder, std::string_view shown);

}  // namespace orvane
