#pragma once
// A project as a request names it, resolved once: the photo folder as written, its
// normalised key (the name the progress registry and the export know it by) and its
// document file in the store.
#include <filesystem>
#include <string>

namespace orvane {

struct ProjectRef {
    std::string folder;
    std::string key;
    std::filesystem::path file;
};

}  // namespace orvane
