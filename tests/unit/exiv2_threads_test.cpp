// Exiv2 from many threads at once, as the server uses it: the facts of a shoot are read
// over every processor while sidecars are merged on request threads. The XMP packets of
// photos and sidecars name namespaces Exiv2 does not know, which it registers in
// process-wide tables as it parses them.
#include "services/metadata/photo_metadata.hpp"
#include "services/sidecars/xmp_sidecar.hpp"
#include "support/exif_tags.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr int PHOTOS = 48;
constexpr int READERS = 12;
constexpr int MERGERS = 4;
constexpr int ROUNDS = 6;

std::string namespaced_xmp(const std::string& tag) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:" + tag + "=\"http://example.org/orvane-tests/" + tag + "/\" " +
           tag + ":Note=\"" + tag + "\"/></rdf:RDF></x:xmpmeta>";
}

// The JPEG with an XMP segment right after its start marker, as editors write it.
std::string with_xmp(const std::string& jpeg, const std::string& packet) {
    std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + packet;
    std::size_t length = body.size() + 2;
    std::string segment = {'\xff', '\xe1', char(length >> 8), char(length & 0xff)};
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

TEST(Exiv2Threads, PhotosAndSidecarsWithUnknownNamespacesReadTheSameFromManyThreads) {
    fs::path folder = testing::make_folder("exiv2_threads");
    fs::path tagged = folder / "tagged.jpg";
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "tests/fixtures/images/photo_4x3.jpg", tagged);
    testing::write_exif_tags(tagged, testing::shot_tags("2024:05:01 14:03:22", "45", "Body One"));
    std::string jpeg = testing::read_text(tagged);
    std::vector<fs::path> photos;
    for (int i = 0; i < PHOTOS; ++i) {
        photos.push_back(folder / ("IMG_" + std::to_string(i) + ".jpg"));
        testing::write_text(photos.back(), with_xmp(jpeg, namespaced_xmp("photo" + std::to_string(i))));
    }

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < READERS; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round)
                for (int i = 0; i < PHOTOS; ++i)
                    if (read_photo_metadata(photos[(i + t) % PHOTOS]).model != "Body One") ++wrong;
        });
    for (int t = 0; t < MERGERS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS * PHOTOS; ++i) {
                std::string tag = "sidecar" + std::to_string(t) + "x" + std::to_string(i);
                std::string merged = merged_sidecar(namespaced_xmp(tag), {.rating = 3});
                if (read_sidecar_text(merged).rating != 3 || merged.find(tag + ":Note") == std::string::npos) ++wrong;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace orvane
