#pragma once
// Photo keys are paths relative to the shoot folder. Every file Orvane writes beside a
// photo (its sidecar) is named from its key, so a document that arrives whole (a save, an
// imported project file) may hold no key that leads out of the folder.
#include "failures.hpp"
#include "json/json.hpp"

namespace orvane {

// A photo key that is empty, absolute or holds a ".." part.
struct UnsafePhotoKey : InvalidValueError {
    using InvalidValueError::InvalidValueError;
};

// Raises UnsafePhotoKey, naming the first such key of the document's `photos`.
void require_keys_inside_folder(const json::Object& document);

}  // namespace orvane
