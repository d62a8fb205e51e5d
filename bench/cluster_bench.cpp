// Burst grouping: the perceptual hash and the colour correlation of one 512-pixel
// thumbnail each (the reference stack spends about 1.3 ms and 8 ms), and the grouping of a
// 10,000-photo shoot whose thumbnails are all cached (bar: under 5 s).
//
// The shoot is made from the burst fixtures: 56 scenes (each fixture turned four ways, in
// its own colours and with its hues shifted), five frames of each panning a few pixels,
// shot in bursts of one to eight frames 0.3 s apart with pauses of 2 to 30 s between bursts.
#include "config.hpp"
#include "console.hpp"
#include "services/analysis/cluster_service.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/bench_support.hpp"
#include "support/burst_fixtures.hpp"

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
constexpr int FRAMES_PER_SCENE = 5;
constexpr int PAN_STEP = 6;  // pixels between frames of a scene
constexpr int MEASURE_ROUNDS = 200;
constexpr int GROUPING_ROUNDS = 5;

const char* const FIXTURES[] = {"leuven_x00.jpg", "leuven_x20.jpg", "rubberwhale_1.jpg", "rubberwhale_2.jpg",
                                "fruits.jpg",     "leuven_x12.jpg", "leuven_x16.jpg"};

void print(const char* format, auto... values) {
    char line[240];
    std::snprintf(line, sizeof line, format, values...);
    print_line(line);
}

double seconds_of(const std::function<void()>& operation) {
    auto start = Clock::now();
    operation();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

cv::Mat turned(const cv::Mat& image, int way) {
    if (way == 0) return image.clone();
    cv::Mat result;
    cv::flip(image, result, way == 1 ? 1 : way == 2 ? 0 : -1);
    return result;
}

cv::Mat hue_shifted(const cv::Mat& image) {
    cv::Mat hsv;
    cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
    for (auto pixel = hsv.begin<cv::Vec3b>(); pixel != hsv.end<cv::Vec3b>(); ++pixel)
        (*pixel)[0] = static_cast<uchar>(((*pixel)[0] + 60) % 180);
    cv::Mat bgr;
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    return bgr;
}

// FRAMES_PER_SCENE 512 x 384 JPEGs per scene, in scene order.
std::vector<fs::path> make_thumbnails(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> thumbnails;
    const int wide = 512 + PAN_STEP * (FRAMES_PER_SCENE - 1);
    for (const char* fixture : FIXTURES) {
        cv::Mat photo = cv::imread(testing::burst_fixture(fixture).string());
        cv::resize(photo, photo, cv::Size(wide, 384 + 16), 0, 0, cv::INTER_AREA);
        for (int way = 0; way < 4; ++way) {
            for (bool shift : {false, true}) {
                cv::Mat scene = turned(shift ? hue_shifted(photo) : photo, way);
                for (int frame = 0; frame < FRAMES_PER_SCENE; ++frame) {
                    fs::path file = folder / ("thumb_" + std::to_string(thumbnails.size()) + ".jpg");
                    cv::imwrite(file.string(), scene(cv::Rect(frame * PAN_STEP, 8, 512, 384)),
                                {cv::IMWRITE_JPEG_QUALITY, 90});
                    thumbnails.push_back(file);
                }
            }
        }
    }
    return thumbnails;
}

// The photo files (tiny, each with its own modification time) and their cached
// thumbnails, linked to the scene frames.
json::Object make_shoot(const fs::path& folder, const std::vector<fs::path>& thumbnails) {
    fs::create_directories(folder);
    ImageService images(config::paths().default_cache_dir);
    std::mt19937 random(20240501);
    const int scenes = static_cast<int>(thumbnails.size()) / FRAMES_PER_SCENE;
    const double pauses[] = {2, 4, 6, 10, 15, 30};
    json::Object photos;
    double time = 0.0;
    for (int photo = 0; photo < PHOTO_COUNT;) {
        int scene = static_cast<int>(random() % scenes);
        int frames = 1 + static_cast<int>(random() % 8);
        for (int frame = 0; frame < frames && photo < PHOTO_COUNT; ++frame, ++photo) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%05d.JPG", photo);
            fs::path file = folder / name;
            std::ofstream(file) << name;
            long long seconds = static_cast<long long>(time);
            testing::set_modification_time(file, seconds, static_cast<long>((time - seconds) * 1e9));
            fs::create_hard_link(thumbnails[scene * FRAMES_PER_SCENE + frame % FRAMES_PER_SCENE],
                                 images._get_cache_path(file, 512));
            photos[name] = json::Object{{"status", "pending"}};
            time += 0.3;
        }
        time += pauses[random() % std::size(pauses)];
    }
    return photos;
}

// Processor time of the whole process so far, all threads together.
double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double per_call_ms(const std::vector<fs::path>& thumbnails, const std::function<void(std::size_t)>& call) {
    std::vector<double> times;
    for (int round = 0; round < MEASURE_ROUNDS; ++round)
        times.push_back(seconds_of([&] { call(static_cast<std::size_t>(round) % thumbnails.size()); }));
    return median(times) * 1e3;
}

// The figures depend on how busy the machine is; the one-minute load average says so.
std::string load_average() {
    std::string one_minute;
    std::ifstream("/proc/loadavg") >> one_minute;
    return one_minute.empty() ? "unknown" : one_minute;
}

void run() {
    testing::BenchWorkload workload("cluster");
    setenv("TMPDIR", (workload.folder / "tmp").c_str(), 1);
    setenv("LOCALAPPDATA", (workload.folder / "appdata").c_str(), 1);
    fs::create_directories(workload.folder / "tmp");

    print("load average when starting: %s on %u logical processors", load_average().c_str(),
          std::thread::hardware_concurrency());
    std::vector<fs::path> thumbnails = make_thumbnails(workload.folder / "frames");
    ClusterService clusters;
    double hash_ms = per_call_ms(thumbnails, [&](std::size_t i) { clusters.compute_phash(thumbnails[i]); });
    double correlation_ms = per_call_ms(thumbnails, [&](std::size_t i) {
        clusters.compute_color_correlation(thumbnails[i], thumbnails[(i + 1) % thumbnails.size()]);
    });
    print("perceptual hash of a 512 x 384 thumbnail (one grey decode): median %.2f ms", hash_ms);
    print("colour correlation of two thumbnails (two colour decodes): median %.2f ms", correlation_ms);

    fs::path shoot = workload.folder / "shoot";
    json::Object photos = make_shoot(shoot, thumbnails);
    std::vector<double> times;
    std::size_t bursts = 0, grouped = 0;
    double processor_start = processor_seconds();
    for (int round = 0; round < GROUPING_ROUNDS; ++round) {
        times.push_back(seconds_of([&] {
            auto groups = clusters.group_duplicates(photos, shoot);
            bursts = groups.size();
            grouped = 0;
            for (const auto& group : groups) grouped += group.size();
        }));
    }
    double processor_ms_per_photo =
        (processor_seconds() - processor_start) * 1e3 / (GROUPING_ROUNDS * PHOTO_COUNT);
    print(
        "grouping of %d photos with cached thumbnails on %d threads: median %.2f s (bar 5 s), "
        "%.2f ms of processor time per photo; %zu burst groups holding %zu photos",
        PHOTO_COUNT, cv::getNumThreads(), median(times), processor_ms_per_photo, bursts, grouped);
}

}  // namespace

int main() {
    return orvane::testing::run_benchmark("cluster", run);
}
