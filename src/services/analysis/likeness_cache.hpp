#pragma once
// What burst grouping measures of an image file (a thumbnail, or a photo without one): its
// perceptual hash and its hue-saturation histogram, each made when first asked for and
// kept while the path names the same file (device, inode, size and modification time), so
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
    struct Entry {
        json::FileIdentity identity;
        std::optional<std::uint64_t> hash;
        std::optional<cv::Mat> histogram;
    };

    // The measure `field` of the entry, made by `measure` and kept when the file's identity
    // is known; the decoding happens outside the lock.
    template <class Value, class Measure>
    Value remembered(const std::filesystem::path& image, std::optional<Value> Entry::*field, Measure measure);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace orvane
