#pragma once
// A change to a photo is kept beside the photo too (its sidecar), so it is made only while
// the photo's folder is there: a folder that is gone (deleted, renamed, or on a card or
// drive that is not connected) is never written into, nor made again.
#include "failures.hpp"
#include "services/project/project_ref.hpp"

#include <filesystem>
#include <string>
#include <unordered_set>

namespace orvane {

struct PhotoFolderGone : Failure {
    using Failure::Failure;
};

// The folders of one change's photos, each looked at once.
class PhotoFolders {
public:
    explicit PhotoFolders(const ProjectRef& project) : shoot_(project.folder) {}

    // Raises PhotoFolderGone, with a sentence naming the folder and the photo, when the
    // shoot folder or the folder of `photo` (a relative photo path) is gone.
    void require(const std::string& photo);

private:
    std::filesystem::path shoot_;
    std::unordered_set<std::string> present_;
};

}  // namespace orvane
