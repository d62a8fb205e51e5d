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
    // 0 for a file OpenCV cannot read.
    std::uint64_t hash(const std::filesystem::path& image);
    // Empty for a file OpenCV cannot read.
    cv::Mat histogram(const std::filesystem::path& image);

private:
    // What is known of one file; a decode may yield more than was asked for.
    struct Measures {
        std::optional<std::uint64_t> hash;
        std::optional<cv::Mat> histogram;
    };
    struct Entry {
        json::FileIdentity identity;
        Measures measures;
    };

    // The measure `field` of the file, made by `measure` (which yields at least that one)
    // and kept with whatever else it yields while the file's identity is known; the
    // decoding happens outside the lock.
    template <class Value>
    Value remembered(const std::filesystem::path& image, std::optional<Value> Measures::*field,
                     Measures (*measure)(const std::filesystem::path&));

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace orvane
