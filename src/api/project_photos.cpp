#include "api/project_photos.hpp"

#include "services/path_exists.hpp"

namespace orvane::api {

json::Object project_photos(const ProjectService& projects, const std::string& folder) {
    std::filesystem::path file = projects._get_project_file(folder);
    if (!path_exists(file)) throw HttpError(404, "Project configuration file not found.");
    json::Value document = ProjectService::read_document(file);
    json::Object& entries = document.get_object();
    auto photos = entries.find("photos");
    if (photos == entries.end()) return {};
    if (!photos->value().is_object())
        throw TypeFailure("The project document's photos entry is not an object.");
    return std::move(photos->value().get_object());
}

}  // namespace orvane::api
