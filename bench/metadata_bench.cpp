// Reading the capture times of a 10,000-photo shoot: cold (the metadata cache empty, every
// file read with Exiv2 over the usable processors) and cached (every file only checked for
// its size and modification time).
#include "pool/processor_count.hpp"
#include "services/metadata/metadata_cache.hpp"
#include "support/bench_support.hpp"
#include "support/exif_tags.hpp"

#include <chrono>
#include <cstdio>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PHOTO_COUNT = 10'000;
constexpr int ROUNDS = 3;

// Copies of one camera JPEG with its tags: the readers read the same bytes a card holds.
std::vector<std::string> make_shoot(const fs::path& folder) {
    fs::create_directories(folder);
    fs::path tagged = folder / "tagged.jpg";
    fs::copy_file(ORVANE_SOURCE_DIR "/tests/fixtures/bursts/leuven_x00.jpg", tagged);
    testing::write_exif_tags(tagged, testing::shot_tags("2024:06:01 10:00:00", "25", "Bench Body"));
    std::vector<std::string> keys;
    for (int i = 0; i < PHOTO_COUNT; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "card%d/IMG_%05d.JPG", i % 2, i + 1);
        fs::create_directories((folder / name).parent_path());
        fs::copy_file(tagged, folder / name);
        keys.emplace_back(name);
    }
    return keys;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
    return testing::run_benchmark("metadata", [] {
        testing::BenchWorkload workload("metadata");
        std::vector<std::string> keys = make_shoot(workload.folder / "shoot");
        MetadataCache cache(workload.folder / "cache");
        std::vector<double> cold, cached;
        for (int round = 0; round < ROUNDS; ++round) {
            fs::remove(cache.cache_file(workload.folder / "shoot"));
            auto start = Clock::now();
            auto facts = cache.facts(workload.folder / "shoot", keys);
            cold.push_back(seconds_since(start));
            if (facts.size() != keys.size() || !facts.begin()->second.metadata.capture_seconds)
                throw std::runtime_error("capture times missing");
            start = Clock::now();
            cache.facts(workload.folder / "shoot", keys);
            cached.push_back(seconds_since(start));
        }
        print_line("capture times of " + std::to_string(PHOTO_COUNT) + " photos on " +
                   std::to_string(pool::usable_processors()) + " processors: cold " +
                   std::to_string(testing::median(cold)) + " s, cached " + std::to_string(testing::median(cached)) +
                   " s (median of " + std::to_string(ROUNDS) + ")");
    });
}
