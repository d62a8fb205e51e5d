#pragma once
// A shoot of many photos made from the burst fixtures, for grouping at scale: 56 scenes
// (each fixture turned four ways, in its own colours and with its hues shifted), five
// frames of each panning a few pixels, shot in bursts of one to eight frames 0.3 s apart
// with pauses of 2 to 30 s between bursts. The photo files are tiny; their 512-pixel
// thumbnails are the scene frames, linked into the thumbnail cache.
#include "json/json.hpp"

#include <filesystem>
#include <vector>

namespace orvane::testing {

// The 512 x 384 JPEG frames, five per scene in scene order.
std::vector<std::filesystem::path> make_scene_frames(const std::filesystem::path& folder);

// `count` photos IMG_00000.JPG... in `folder`, each with its own modification time and
// its frame as its cached thumbnail; answers the project's photos map.
json::Object make_burst_shoot(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& frames,
                              int count);

}  // namespace orvane::testing
