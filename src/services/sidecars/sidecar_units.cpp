#include "services/sidecars/sidecar_units.hpp"

#include "services/photo_formats.hpp"
#include "services/text_case.hpp"

namespace orvane {
namespace {

std::string group_name(std::string_view key) {
    std::size_t slash = key.rfind('/');
    std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) dot = key.size();
    return lower_case(key.substr(0, dot));
}

}  // namespace

SidecarUnits::SidecarUnits(const json::Object& photos, bool pairing) : pairing_(pairing) {
    for (const auto& photo : photos) groups_[group_name(photo.key())].emplace_back(photo.key());
    // A photo alone in its group is a unit of its own: only the groups of several are kept
    // (the writer keeps these for as long as the project's keys stay the same).
    std::erase_if(groups_, [](const auto& group) { return group.second.size() == 1; });
}

SidecarUnit SidecarUnits::unit_of(const std::filesystem::path& source, const std::string& photo) const {
    SidecarUnit unit{source, {photo}};
    auto group = groups_.find(group_name(photo));
    if (group == groups_.end()) return unit;
    unit.owns_base_name = false;
    if (!pairing_) return unit;
    for (const auto& [raw, jpeg] : raw_jpeg_pairs(group->second)) {
        if (raw != photo && jpeg != photo) continue;
        unit.photos = {raw, jpeg};
        unit.owns_base_name = group->second.size() == 2;
    }
    return unit;
}

}  // namespace orvane
