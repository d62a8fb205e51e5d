/*
 * Refuses a document at the first photo key that is empty, leads outside the folder or holds a NUL
 * byte; a document without a photo map passes.
 */
#include "services/project/photo_keys.hpp"

#include "services/path_exists.hpp"

namespace orvane {

void require_keys_inside_folder(const json::Object& document) {
    const json::Value* photos = document.if_contains("photos");
    if (!photos || !photos->is_object()) return;
    for (const auto& photo : photos->get_object()) {
        std::string_view key = photo.key();
        // Going through char8_t makes the path read the key as UTF-8 on every platform, not in the
        // local narrow encoding.
        std::filesystem::path path{std::u8string_view(reinterpret_cast<const char8_t*>(key.data()), key.size())};
        if (key.empty() || leads_outside(path) || key.find('\0') != std::string_view::npos)
            throw UnsafePhotoKey("The photo '" + std::string(key) +
                                 "' is not a path inside the shoot folder (absolute, or with a '..' part); "
                                 "nothing was saved.");
    }
}

}  // namespace orvane
