// Burst grouping: the perceptual hash and the colour correlation of one 512-pixel
// thumbnail each (the reference stack spends about 1.3 ms and 8 ms), the grouping of a
// 10,000-photo shoot whose thumbnails are all cached (see support/burst_shoot.hpp), first
// and repeated, and of 80,000 all-different photos in one time group; each grouping beside
// the Python peer's (bench/peers/grouping_peer.py) on the same thumbnails.
#include "config.hpp"
#include "console.hpp"
#include "services/analysis/cluster_service.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/bench_support.hpp"
#include "support/burst_fixtures.hpp"
#include "support/burst_shoot.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::median;

constexpr int PHOTO_COUNT = 10'000;
constexpr int DIFFERENT_COUNT = 80'000;
// Each figure per call is the median of this many timed calls, so a few calls slowed by other work
// on the machine hardly move it.
constexpr int MEASURE_ROUNDS = 200;
constexpr int GROUPING_ROUNDS = 5;

// Wall-clock seconds of a single run of `operation`. The clock is steady, so a change of the
// system time during a long grouping cannot distort the figure.
double seconds_of(const std::function<void()>& operation) {
    auto start = Clock::now();
    operation();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// `count` photos 0.01 s apart, so all in one time group, whose cached thumbnails are small
// pictures of random blocks: no two alike.
json::Object make_different_photos(const fs::path& folder, int count) {
    fs::create_directories(folder);
    ImageService images(config::paths().default_cache_dir);
    // Sized in advance so that each parallel worker writes only the slots of its own photos and no
    // lock is needed. The JSON object is filled afterwards on one thread, in the order of the
    // numbers.
    std::vector<std::string> names(count);
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        for (int photo = range.start; photo < range.end; ++photo) {
            char name[32];
            std::snprintf(name, sizeof name, "DIF_%05d.JPG", photo);
            fs::path file = folder / name;
            // The photo holds only its own name as text, so the picture can come from nowhere but
            // the cached thumbnail. The temporary stream closes at the end of this statement; a
            // later flush would overwrite the modification time set next.
            std::ofstream(file) << name;
            // Whole seconds and the nanoseconds left over: photo 12345 gets 123 s and 45 *
            // 10,000,000 ns, that is 123.45 s. All 80,000 photos span about 800 s.
            testing::set_modification_time(file, photo / 100, (photo % 100) * 10'000'000L);
            cv::Mat blocks(12, 16, CV_8UC3), picture;
            // The seed depends on the photo's number alone, so every run makes the same pictures,
            // however OpenCV splits the range among its threads.
            cv::RNG random(static_cast<std::uint64_t>(photo) + 1);
            random.fill(blocks, cv::RNG::UNIFORM, 0, 256);
            // Nearest-neighbour enlargement turns each of the 16 x 12 random pixels into a flat
            // block of 4 x 4, which keeps the contrast between blocks that a smoothing filter
            // would blur.
            cv::resize(blocks, picture, cv::Size(64, 48), 0, 0, cv::INTER_NEAREST);
            cv::imwrite(images._get_cache_path(file, 512).string(), picture);
            names[photo] = name;
        }
    });
    json::Object photos;
    for (const std::string& name : names) photos[name] = json::Object{{"status", "pending"}};
    return photos;
}

// Processor time of the whole process so far, all threads together.
double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins the two parts of a timeval: 2 s and 500,000 microseconds give 2.5. User and system
    // time are added below, so time spent in the kernel, such as for reading files, counts too.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Median time of one call in milliseconds. `call` gets an index that walks through the thumbnails
// and wraps round, so with 8 of them round 9 uses index 1. The list must not be empty, because its
// size is the divisor.
double per_call_ms(const std::vector<fs::path>& thumbnails, const std::function<void(std::size_t)>& call) {
    std::vector<double> times;
    for (int round = 0; round < MEASURE_ROUNDS; ++round)
        times.push_back(seconds_of([&] { call(static_cast<std::size_t>(round) % thumbnails.size()); }));
    return median(times) * 1e3;
}

// The same grouping by the Python peer, on the same cached thumbnails: a list of each
// photo and its thumbnail in `folder`, handed to the peer.
void print_peer(const json::Object& photos, const fs::path& folder, double orvane_seconds) {
    ImageService images(config::paths().default_cache_dir);
    // The list lies beside the photo folder, as "shoot-peer.txt" or "different-peer.txt", so it
    // never becomes a file of the shoot itself and the two lists do not overwrite each other.
    fs::path listing = folder.parent_path() / (folder.filename().string() + "-peer.txt");
    {
        // The inner block closes the stream, and so flushes the last lines to the file, before the
        // peer is started to read it.
        std::ofstream lines(listing);
        for (const auto& photo : photos) {
            fs::path file = folder / std::string(photo.key());
            lines << file.string() << '\t' << images._get_cache_path(file, 512).string() << '\n';
        }
    }
    testing::PeerFigure peer =
        testing::run_peer("grouping_peer.py", {std::to_string(std::thread::hardware_concurrency()), listing.string()});
    // Without a time the remark is printed instead and the benchmark goes on. The ratio is the
    // peer's time over Orvane's: 10 s against 2 s prints 5.00, so a figure above 1 means that
    // Orvane was faster.
    if (peer.seconds)
        testing::print_figure("  Python peer on the same thumbnails: %.2f s (%s); peer / Orvane's first call %.2f; load %s",
              *peer.seconds, peer.remark.c_str(), *peer.seconds / orvane_seconds, testing::load_average().c_str());
    else
        testing::print_figure("  Python peer skipped: %s", peer.remark.c_str());
}

void run() {
    testing::BenchWorkload workload("cluster");
    // Both variables are set before the first service is made and before any parallel work here,
    // since changing the environment while other threads read it is not safe.
    setenv("TMPDIR", (workload.folder / "tmp").c_str(), 1);
    setenv("LOCALAPPDATA", (workload.folder / "appdata").c_str(), 1);
    fs::create_directories(workload.folder / "tmp");

    testing::print_figure("load average when starting: %s on %u logical processors", testing::load_average().c_str(),
          std::thread::hardware_concurrency());
    std::vector<fs::path> thumbnails = testing::make_scene_frames(workload.folder / "frames");
    ClusterService clusters;
    double hash_ms = per_call_ms(thumbnails, [&](std::size_t i) { clusters.compute_phash(thumbnails[i]); });
    // Each thumbnail is compared with the next one, and the last with the first, so the index
    // stays in range for every round.
    double correlation_ms = per_call_ms(thumbnails, [&](std::size_t i) {
        clusters.compute_color_correlation(thumbnails[i], thumbnails[(i + 1) % thumbnails.size()]);
    });
    testing::print_figure("perceptual hash of a 512 x 384 thumbnail (one grey decode): median %.2f ms", hash_ms);
    testing::print_figure("colour correlation of two thumbnails (two colour decodes): median %.2f ms", correlation_ms);

    fs::path shoot = workload.folder / "shoot";
    json::Object photos = testing::make_burst_shoot(shoot, thumbnails, PHOTO_COUNT);
    std::size_t bursts = 0, grouped = 0;
    // Stores the counts of the latest call in `bursts` and `grouped`, which the printed lines read
    // afterwards. `grouped` starts from zero each time; otherwise the repeated calls would add up
    // the same photos again.
    auto group = [&](const json::Object& shot, const fs::path& folder) {
        auto groups = clusters.group_duplicates(shot, folder);
        bursts = groups.size();
        grouped = 0;
        for (const auto& burst : groups) grouped += burst.size();
    };
    // The processor time is taken around the first call alone, before the repeats can add to it.
    // As it sums all threads, it can exceed the elapsed time: 20 s over 10,000 photos is 2 ms
    // each.
    double processor_start = processor_seconds();
    double first = seconds_of([&] { group(photos, shoot); });
    double first_processor_ms = (processor_seconds() - processor_start) * 1e3 / PHOTO_COUNT;
    std::vector<double> times;
    // The same ClusterService and the same photos serve every round, so these times show what
    // grouping an unchanged shoot again costs.
    for (int round = 0; round < GROUPING_ROUNDS; ++round) times.push_back(seconds_of([&] { group(photos, shoot); }));
    testing::print_figure(
        "grouping of %d photos with cached thumbnails on %d threads: first call %.2f s (bar 2 s), "
        "%.2f ms of processor time per photo; repeated: median %.2f s (bar 0.5 s); %zu burst groups holding %zu "
        "photos; load %s",
        PHOTO_COUNT, cv::getNumThreads(), first, first_processor_ms, median(times), bursts, grouped,
        testing::load_average().c_str());
    print_peer(photos, shoot, first);

    fs::path different = workload.folder / "different";
    json::Object all_different = make_different_photos(different, DIFFERENT_COUNT);
    // `first` is reused here, which is possible only because the peer's comparison for the burst
    // shoot has already been printed. Making the photos and their thumbnails stays outside the
    // timed call.
    first = seconds_of([&] { group(all_different, different); });
    double again = seconds_of([&] { group(all_different, different); });
    testing::print_figure("grouping of %d all-different photos in one time group: first call %.2f s (bar 5 s), repeated %.2f s; "
          "%zu burst groups; load %s",
          DIFFERENT_COUNT, first, again, bursts, testing::load_average().c_str());
    print_peer(all_different, different, first);
}

}  // namespace

int main() {
    return orvane::testing::run_benchmark("cluster", run);
}
