#pragma once
// What burst grouping measures of an image file (a thumbnail, or a photo without one): its
// perceptual hash and its hue-saturation histogram, made when first asked for (a plain
// JPEG's histogram along with its hash, from the same decode) and kept while the path names the same file (device, inode, size and modification time), so
// reopening the burst view decodes nothing that has not changed. Safe from any thread.
#include "json/file_identity.hpp"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane {

class LikenessCache {
public:
    // What is known of one file; a decode may yield more than was asked for.
    struct Measures {
        std::optional<std::uint64_t> hash;
        std::optional<cv::Mat> histogram;
    };

    // The hash (0 for a file OpenCV cannot read), with the histogram too when that is
    // known without another decode: a plain JPEG's comes from the same decode.
    Measures hashed(const std::filesystem::path& image);
    // Empty for a file OpenCV cannot read.
    cv::Mat histogram(const std::filesystem::path& image);

private:
    struct Entry {
        json::FileIdentity identity;
        Measures measures;
    };

    // All that is known of the file, the measure `field` included, which `measure` makes
    // (with whatever else it yields) when it is not kept; kept while the file's identity
    // is known. The decoding happens outside the lock.
    template <class Value>
    Measures remembered(const std::filesystem::path& image, std::optional<Value> Measures::*field,
                        Measures (*measure)(const std::filesystem::path&));

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace orvane
