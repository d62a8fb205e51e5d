// A new shoot of 2,000 24-megapixel JPEGs filled with grid thumbnails: the server making
// them itself once the page reports its first screen (the first screen's 30 photos, then
// all) against the decoding floor (2,000 decodes at the thumbnail's scale, 1/4, spread
// over every usable processor in this process), and the page's way without it (six
// connections asking for one thumbnail after another).
#include "config.hpp"
#include "pool/processor_count.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/bench_support.hpp"
#include "support/real_sized_photo.hpp"
#include "support/test_server.hpp"
#include "support/thumbnail_checks.hpp"
#include "vision/image_file.hpp"
#include "vision/jpeg_decode.hpp"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// FIRST_SCREEN and BY_THE_PAGE both index into the shoot's list of paths, so neither may exceed
// SHOOT.
constexpr int SHOOT = 2000;
constexpr int FIRST_SCREEN = 30;
constexpr int BY_THE_PAGE = 300;  // photos asked for over six connections
constexpr int CONNECTIONS = 6;

double seconds_since(Clock::time_point start) { return testing::milliseconds_since(start) / 1000.0; }

// Every photo decoded at 1/4 once, the work shared by one thread per usable processor.
double floor_seconds(const std::vector<fs::path>& shoot) {
    // Threads claim photos by incrementing this counter, so one that finishes early takes more
    // instead of idling. With 8 threads it ends at 2008: 2,000 claims that were decoded, and one
    // past the end that stops each thread.
    std::atomic<size_t> next{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (size_t t = 0; t < pool::usable_processors(); ++t)
        threads.emplace_back([&] {
            // Each thread keeps its own buffers across its photos, so no decode writes into memory
            // another thread is using.
            std::vector<unsigned char> bytes;
            cv::Mat picture;
            for (size_t i = next++; i < shoot.size(); i = next++)
                if (!vision::read_whole_file(shoot[i], bytes) ||
                    !vision::decode_jpeg(bytes, {.colour = vision::JpegColour::Rgb, .reduction = 4}, picture))
                    throw std::runtime_error("the floor's decode failed");
        });
    for (auto& thread : threads) thread.join();
    return seconds_since(start);
}

// Tests whether the first `count` photos have a grid thumbnail file, stopping at the first one
// missing, which keeps early polls short. `count` must not exceed the number of photos.
bool all_cached(const ImageService& cache, const std::vector<fs::path>& photos, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!fs::exists(cache._get_cache_path(photos[i], GRID_THUMBNAIL_SIZE))) return false;
    return true;
}

// The order keeps the three measurements apart: the floor runs before any server exists, the fill
// starts from an emptied cache, and the page's way gets a second server once the first is gone.
void run() {
    testing::BenchWorkload workload("shoot_fill");
    const fs::path& folder = workload.folder;
    fs::create_directories(folder / "shoot");
    // Both variables are set before start_orvane() and config::paths() run, so whatever those read
    // from the environment points inside the workload folder.
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    setenv("LOCALAPPDATA", (folder / "appdata").c_str(), 1);
    fs::create_directories(folder / "tmp");

    // The original lies beside the shoot folder, not in it, so the project holds exactly SHOOT
    // photos.
    fs::path original = folder / "original.jpg";
    cv::imwrite(original.string(), testing::real_sized_photo(testing::image_fixture("photo_4x3.jpg"), {6000, 4000}),
                {cv::IMWRITE_JPEG_QUALITY, 92});
    std::vector<fs::path> shoot;
    for (int i = 0; i < SHOOT; ++i) {
        shoot.push_back(folder / "shoot" / ("DSC_" + std::to_string(10000 + i) + ".JPG"));
        // Hard links give 2,000 distinct paths, each with its own thumbnail, for the disk room of
        // one JPEG. They need both names on one file system, which the common workload folder
        // ensures.
        fs::create_hard_link(original, shoot.back());
    }
    std::string load;
    // Extraction stops at the first space, leaving only the one-minute average.
    std::ifstream("/proc/loadavg") >> load;
    testing::print_figure("machine load over the last minute: %s; %zu usable processors; %d photos of 24 MP (%.1f MB)",
                          load.c_str(), pool::usable_processors(), SHOOT, double(fs::file_size(original)) / 1e6);

    double floor = floor_seconds(shoot);
    testing::print_figure("floor: %d decodes at 1/4 on every processor   %6.2f s  (%.0f photos/s)", SHOOT, floor,
                          SHOOT / floor);

    auto server = testing::start_orvane();
    // This instance makes no thumbnails here: it empties the cache folder and tells all_cached()
    // which files to look for.
    ImageService cache(config::paths().default_cache_dir);
    cache.clear_all_cache();
    auto created = server->post("/api/projects", json::Object{{"project_name", "Shoot"},
                                                              {"source_directory", (folder / "shoot").string()}});
    if (created.status != 200) throw std::runtime_error("the project could not be created: " + created.body);
    json::Array first;
    for (int i = 0; i < FIRST_SCREEN; ++i) first.push_back(json::Value(shoot[size_t(i)].string()));
    // The clock starts after the project exists, so the time covers the report request and the
    // filling but not the creation.
    auto start = Clock::now();
    auto reported = server->post("/api/photos/on-screen",
                                 json::Object{{"project_dir", (folder / "shoot").string()}, {"paths", first}});
    if (reported.status != 200) throw std::runtime_error("the report failed: " + reported.body);
    // Zero marks the first screen as still incomplete; once a time is stored, its check is
    // skipped. Polling every 10 ms makes both times late by about that much at most, plus the
    // checks themselves.
    double first_screen = 0;
    while (!all_cached(cache, shoot, shoot.size())) {
        if (first_screen == 0 && all_cached(cache, shoot, FIRST_SCREEN)) first_screen = seconds_since(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double filled = seconds_since(start);
    // For example, a floor of 10 s and a fill of 11 s print 182 photos/s and 1.10 x the floor,
    // just at the bar.
    testing::print_figure("the server filling the shoot: first screen (%d) %5.2f s (bar: 1.5 s), all %6.2f s  (%.0f photos/s, %.2f x the floor; bar: 1.1)",
                          FIRST_SCREEN, first_screen, filled, SHOOT / filled, filled / floor);

    // The page's way alone: the same thumbnails of a shoot not filled, asked for one by one.
    server.reset();
    // Cleared only after the old server is destroyed, so that it cannot put thumbnails back. The
    // new one receives no on-screen report.
    cache.clear_all_cache();
    server = testing::start_orvane();
    std::atomic<int> next{0};
    start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < CONNECTIONS; ++c)
        clients.emplace_back([&] {
            // One client per thread, which asks for its next photo only after the previous answer,
            // so at most CONNECTIONS requests are open at once.
            testing::TestClient client(server->port());
            for (int i = next++; i < BY_THE_PAGE; i = next++)
                client.get(httplib::append_query_params("/api/photos/thumbnail", {{"path", shoot[size_t(i)].string()}}));
        });
    for (auto& client : clients) client.join();
    double by_page = seconds_since(start);
    // The rate divides by the 300 photos requested, so compare photos/s with the figures above,
    // not seconds.
    testing::print_figure("the page's requests alone, %d connections: %d photos  %6.2f s  (%.0f photos/s)", CONNECTIONS,
                          BY_THE_PAGE, by_page, BY_THE_PAGE / by_page);
}

}  // namespace

int main() { return orvane::testing::run_benchmark("shoot fill", run); }
