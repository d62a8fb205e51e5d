#pragma once
// The libvips route's thumbnail as libvips's own thumbnail operation makes it, for checking
// the route's answer: the size x size box, small pictures enlarged, upright by the
// orientation tag, encoded at the route's quality without metadata.
#include "services/thumbnails/thumbnail_routes.hpp"

#include <filesystem>

namespace orvane::testing {

thumbnails::JpegBytes thumbnail_by_operation(const std::filesystem::path& source, int size);

}  // namespace orvane::testing
