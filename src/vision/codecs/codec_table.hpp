#pragma once
// What the loaded codec library offers: one table of its functions, answered by its one
// exported symbol. The library is built and shipped with the programs that load it, so
// the table needs no version.
#include <opencv2/core/mat.hpp>

#include <span>
#include <string>

namespace orvane::vision::codecs {

struct CodecTable {
    bool (*can_read)(const std::string& path);
    cv::Mat (*read)(const std::string& path, int flags);
    cv::Mat (*decode)(std::span<const unsigned char> encoded, int flags);
};

// The name of the exported function that answers the table.
inline constexpr const char* CODEC_TABLE_SYMBOL = "orvane_codec_table";

}  // namespace orvane::vision::codecs
