#pragma once
// XMP sidecars as other editors leave them beside the photos.
#include <string>
#include <string_view>

namespace orvane::testing {

// One description whose attributes are `properties` and whose content is `children`, with
// the xmp, digiKam and lr namespaces declared.
std::string xmp_sidecar_text(std::string_view properties, std::string_view children = {});

}  // namespace orvane::testing
