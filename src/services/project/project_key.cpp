#include "services/project/project_key.hpp"

#include "failures.hpp"
#include "platform/digest.hpp"
#include "services/forward_slashes.hpp"
#include "services/text_case.hpp"

#include <deque>

namespace orvane {
namespace fs = std::filesystem;

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;  // the kernel's own limit

// Every symbolic link of an absolute path followed, part by part, as far as it leads: a
// link whose target does not exist still leads to that target (weakly_canonical stops at
// such a link). ".." goes up from where the links led. After too many links (a loop)
// the rest is taken as written.
fs::path follow_links(const fs::path& absolute) {
    fs::path resolved = absolute.root_path();
    fs::path relative = absolute.relative_path();
    std::deque<fs::path> rest(relative.begin(), relative.end());
    int followed = 0;
    while (!rest.empty()) {
        fs::path part = std::move(rest.front());
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        fs::path next = resolved / part;
        std::error_code error;
        bool is_link = fs::is_symlink(fs::symlink_status(next, error));
        fs::path target = is_link && followed < MAX_LINKS_FOLLOWED ? fs::read_symlink(next, error) : fs::path();
        if (target.empty() || error) {
            resolved = std::move(next);
            continue;
        }
        ++followed;
        if (target.is_absolute()) resolved = target.root_path();
        fs::path target_parts = target.relative_path();
        rest.insert(rest.begin(), target_parts.begin(), target_parts.end());
    }
    return resolved;
}

fs::path resolved(std::string_view folder) {
    std::error_code error;
    fs::path path = folder.empty() ? fs::current_path() : fs::absolute(fs::path(folder), error);
    if (error) path = fs::current_path() / fs::path(folder);
    return follow_links(path);
}

}  // namespace

std::string normalised_project_key(std::string_view folder) {
    std::string text = resolved(folder).string();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return forward_slashes(lower_case(text));
}

std::string md5_hex(std::string_view bytes) {
    static const char* HEX = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (std::uint8_t byte : platform::md5(bytes)) {
        text.push_back(HEX[byte >> 4]);
        text.push_back(HEX[byte & 0x0f]);
    }
    return text;
}

fs::path project_file_path(const fs::path& appdata_dir, std::string_view folder) {
    fs::path projects = appdata_dir / "projects";
    std::error_code error;
    fs::create_directories(projects, error);
    if (error) IoError::raise(error, projects);
    return projects / ("project_" + md5_hex(normalised_project_key(folder)) + ".json");
}

}  // namespace orvane
