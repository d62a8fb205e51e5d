/*
 * Finds a trash on the file's own file system and moves files in and out of it by renaming. A
 * batch first asks for a spot per file, sharing one set of reserved spots, and later passes each
 * spot to the move, which writes the info file before the rename. The spot's path is the state
 * that links the steps: the info file's name, the trash folder and the form of the recorded path
 * are all derived from it. Failures are raised as IoError.
 */
#include "services/rejects/trash_can.hpp"

#include "failures.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/user.hpp"
#include "services/path_exists.hpp"
#include "services/file_rename.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace orvane {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise_errno(const fs::path& path, int error = errno) {
    IoError::raise(std::error_code(error, std::generic_category()), path);
}

using Device = std::uint64_t;

// Nothing when the path has no status, so callers can tell a missing path from a device number.
std::optional<Device> device_of(const fs::path& path) {
    auto facts = platform::link_status(path);
    if (!facts) return std::nullopt;
    return facts->device;
}

// The device of the path, or of its nearest ancestor that exists (a trash not made yet).
std::optional<Device> device_at_or_above(fs::path path) {
    for (;;) {
        if (auto device = device_of(path)) return device;
        // A root has no relative part and is its own parent, so without this check the loop would
        // not end.
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The top folder of the file system that holds `file`: the last ancestor on its device.
fs::path top_of_file_system(const fs::path& file, Device device) {
    fs::path top = file.parent_path();
    while (top.has_relative_path()) {
        fs::path above = top.parent_path();
        // With a volume mounted at /mnt/card, /mnt/card/shoot/a.jpg climbs from shoot to /mnt/card
        // and stops there, because /mnt is on another device. A parent without a status compares
        // unequal too and ends the climb.
        if (device_of(above) != device) break;
        top = above;
    }
    return top;
}

// <top>/.Trash/<uid> when <top>/.Trash is a real folder with the sticky bit, else
// <top>/.Trash-<uid>.
fs::path volume_trash(const fs::path& top) {
    std::string uid = platform::user_id();
    fs::path shared = top / ".Trash";
    constexpr unsigned STICKY = 01000;
    auto facts = platform::link_status(shared);
    if (facts && facts->directory && (facts->permissions & STICKY))
        return shared / uid;
    return top / (".Trash-" + uid);
}

void make_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) IoError::raise(error, folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

fs::path trash_for(const fs::path& file) {
    fs::path home = home_trash();
    std::optional<Device> device = device_of(file);
    if (!device) raise_errno(file);
    // A home trash with no device found is an empty optional, which never equals the file's
    // device, so the volume's trash is taken.
    if (device_at_or_above(home) == device) return home;
    return volume_trash(top_of_file_system(file, *device));
}

// Letters, digits, "-._~" and "/" as they are; every other byte as %XX.
std::string escaped_path(const std::string& path) {
    static const char* HEX = "0123456789ABCDEF";
    std::string escaped;
    // The byte must be unsigned: a negative char would give a negative index into HEX. A space
    // (0x20) becomes %20, and a percent sign becomes %25.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) escaped += static_cast<char>(c);
        else escaped += {'%', HEX[c >> 4], HEX[c & 15]};
    }
    return escaped;
}

std::string local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local = platform::local_fields(now);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The home trash names files by their absolute path; a volume's trash by their path below
// its top folder, so that the volume can be mounted elsewhere.
std::string recorded_path(const fs::path& file, const fs::path& trashed) {
    // Two steps up from <trash>/files/<name>. For /mnt/a/.Trash-1000 the top is one folder up, for
    // /mnt/a/.Trash/1000 two; either way /mnt/a/shoot/x.jpg is recorded as shoot/x.jpg.
    fs::path trash = trashed.parent_path().parent_path();
    if (trash == home_trash()) return file.string();
    fs::path top = trash.filename().string().starts_with(".Trash-") ? trash.parent_path()
                                                                    : trash.parent_path().parent_path();
    return file.lexically_relative(top).string();
}

void write_info(const fs::path& info, const std::string& content) {
    int descriptor = platform::open_file(info, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0) raise_errno(info);
    ssize_t written = ::write(descriptor, content.data(), content.size());
    // Saved before close, which may change errno. A short write sets no errno, so it is reported
    // as EIO.
    int error = errno;
    ::close(descriptor);
    if (written != static_cast<ssize_t>(content.size())) {
        platform::remove_file(info);
        raise_errno(info, written < 0 ? error : EIO);
    }
}

}  // namespace

fs::path home_trash() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home == '/') return fs::path(data_home) / "Trash";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local/share/Trash";
}

fs::path trash_spot(const fs::path& file, std::set<fs::path>& reserved) {
    fs::path trash = trash_for(fs::absolute(file));
    make_folder(trash / "files");
    make_folder(trash / "info");
    std::string stem = file.stem().string();
    std::string extension = file.extension().string();
    for (int number = 1;; ++number) {
        std::string name = number == 1 ? file.filename().string() : stem + "." + std::to_string(number) + extension;
        fs::path spot = trash / "files" / name;
        // The insert comes last, so a name taken on disk is never reserved. For a.jpg the names
        // tried are a.jpg, a.2.jpg, a.3.jpg and so on.
        if (!name_taken(spot) && !name_taken(trash_info_of(spot)) && reserved.insert(spot).second) return spot;
    }
}

fs::path trash_info_of(const fs::path& trashed) {
    return trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
}

// The info file is created first because its exclusive creation claims the name.
void move_to_trash(const fs::path& file, const fs::path& trashed) {
    fs::path info = trash_info_of(trashed);
    write_info(info, "[Trash Info]\nPath=" + escaped_path(recorded_path(fs::absolute(file), trashed)) +
                         "\nDeletionDate=" + local_time_now() + "\n");
    try {
        if (!rename_without_replacing(file, trashed)) raise_errno(trashed, EEXIST);
    } catch (...) {
        platform::remove_file(info);
        throw;
    }
}

void restore_from_trash(const fs::path& trashed, const fs::path& original) {
    // The rename comes first, so a failed one leaves the trashed file with its info file.
    if (!rename_without_replacing(trashed, original)) raise_errno(original, EEXIST);
    platform::remove_file(trash_info_of(trashed));
}

}  // namespace orvane
