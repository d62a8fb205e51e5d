// Thumbnails of real-sized photos: a 24-megapixel JPEG to 512 pixels in-process against
// the vipsthumbnail program on the same file (bar: under 100 ms) and the decoding floors
// (libjpeg-turbo's djpeg at 1/8, and at 1/4, the scale the thumbnail decodes at), a
// 24-megapixel RAW file with its embedded preview (bar: under 25 ms) and without one
// (developed at half size), and the throughput of 8 requests at once against one at a
// time, over HTTP.
#include "config.hpp"
#include "console.hpp"
#include "services/thumbnails/image_service.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"
#include "support/bench_support.hpp"
#include "support/dng_writer.hpp"
#include "support/real_sized_photo.hpp"
#include "support/test_server.hpp"
#include "support/thumbnail_checks.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 9;
constexpr int SHOOT_SIZE = 48;  // photos of the throughput runs

// Median of `ROUNDS` runs of `operation`, each after an untimed `prepare`.
double median_ms(const std::function<void()>& prepare, const std::function<void()>& operation) {
    std::vector<double> times;
    for (int round = 0; round < ROUNDS; ++round) {
        prepare();
        auto start = Clock::now();
        operation();
        times.push_back(testing::milliseconds_since(start));
    }
    return testing::median(times);
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs a program found on the PATH to its end; raises when it cannot start or fails.
void run_program(std::vector<std::string> words) {
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        throw std::runtime_error(words[0] + " could not be started");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(words[0] + " failed");
}

void run_vipsthumbnail(const fs::path& source, const fs::path& target) {
    run_program({"vipsthumbnail", source.string(), "-s", "512", "-o", target.string() + "[Q=90,strip]"});
}

// The decoding floors: libjpeg-turbo's own program decoding at 1/8, the largest reduction,
// and at 1/4, the reduction the thumbnail of a 24-megapixel photo is decoded at.
void run_djpeg(const fs::path& source, const char* scale) {
    run_program({"djpeg", "-scale", scale, "-outfile", "/dev/null", source.string()});
}

// Photos per second when `clients` connections share the thumbnail requests of `sources`
// to the real application.
double photos_per_second(testing::TestServer& server, const std::vector<fs::path>& sources, int clients) {
    ImageService(config::paths().default_cache_dir).clear_all_cache();
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_read_timeout(120, 0);
            for (size_t i = next++; i < sources.size(); i = next++) {
                auto answer = client.Get(httplib::append_query_params("/api/photos/thumbnail",
                                                                      {{"path", sources[i].string()}}));
                if (!answer || answer->status != 200) ++failed;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    if (failed) throw std::runtime_error(std::to_string(failed.load()) + " thumbnail requests failed");
    return double(sources.size()) / (testing::milliseconds_since(start) / 1000.0);
}

void run() {
    testing::BenchWorkload workload("thumbnail");
    const fs::path& folder = workload.folder;
    fs::create_directories(folder / "shoot");
    fs::create_directories(folder / "tmp");
    // The application's cache and app-data folders, away from the user's own.
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    setenv("LOCALAPPDATA", (folder / "appdata").c_str(), 1);
    ImageService images(folder / "cache");
    auto clear = [&] { images.clear_all_cache(); };

    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    testing::print_figure("machine load over the last minute: %s (the figures depend on it)", load.c_str());

    cv::Mat photo = testing::real_sized_photo(testing::image_fixture("photo_4x3.jpg"), cv::Size(6000, 4000));
    fs::path jpeg = folder / "shoot" / "DSC_0001.JPG";
    cv::imwrite(jpeg.string(), photo, {cv::IMWRITE_JPEG_QUALITY, 92});
    testing::print_figure("workload: %d x %d JPEG, %.1f MB", photo.cols, photo.rows, double(fs::file_size(jpeg)) / 1e6);

    double in_process = median_ms(clear, [&] { images.get_thumbnail(jpeg); });
    double program = median_ms([] {}, [&] { run_vipsthumbnail(jpeg, folder / "reference.jpg"); });
    double floor = median_ms([] {}, [&] { run_djpeg(jpeg, "1/8"); });
    double quarter = median_ms([] {}, [&] { run_djpeg(jpeg, "1/4"); });
    double fallback = median_ms([] {}, [&] { thumbnails::codec_thumbnail(jpeg, 512, std::chrono::steady_clock::time_point::max()); });
    testing::print_figure("24 MP JPEG -> 512, get_thumbnail (libvips)   median %7.1f ms   (bar: under 100 ms)", in_process);
    testing::print_figure("24 MP JPEG -> 512, vipsthumbnail program     median %7.1f ms   ratio %.2f", program, program / in_process);
    testing::print_figure("24 MP JPEG at 1/8, djpeg program (floor)     median %7.1f ms   ratio %.2f", floor, floor / in_process);
    testing::print_figure("24 MP JPEG at 1/4, djpeg program (its scale) median %7.1f ms   ratio %.2f", quarter, quarter / in_process);
    testing::print_figure("24 MP JPEG -> 512, OpenCV fallback route     median %7.1f ms", fallback);

    // Cameras embed either a full-size preview of modest quality (most Nikon and Canon
    // bodies) or a smaller one (Sony's 1616 x 1080).
    struct RawCase {
        const char* name;
        const char* bar;
        testing::DngOptions options;
    };
    const RawCase raw_cases[] = {
        {"embedded 1616 x 1080 preview", "(bar: under 25 ms)", {.preview_side = 1616, .jpeg_quality = 85}},
        {"embedded full-size preview", "(bar: under 25 ms)", {.jpeg_quality = 80}},
        {"no preview: developed at half size", "", {.jpeg_preview = false}},
    };
    for (const RawCase& raw : raw_cases) {
        fs::path file = folder / "shoot" / "DSC_0002.NEF";
        write_file(file, testing::make_dng(photo, raw.options));
        testing::print_figure("24 MP RAW (%4.1f MB) -> 512, %-36s median %7.1f ms   %s", double(fs::file_size(file)) / 1e6, raw.name,
              median_ms(clear, [&] { images.get_thumbnail(file); }), raw.bar);
    }

    std::vector<fs::path> shoot;
    for (int i = 0; i < SHOOT_SIZE; ++i) {
        shoot.push_back(folder / "shoot" / ("IMG_" + std::to_string(1000 + i) + ".JPG"));
        fs::create_hard_link(jpeg, shoot.back());
    }
    auto server = testing::start_orvane();
    double alone = photos_per_second(*server, shoot, 1);
    double together = photos_per_second(*server, shoot, 8);
    testing::print_figure("%d photos of 24 MP over HTTP, one request at a time   %6.1f photos/s", SHOOT_SIZE, alone);
    testing::print_figure("%d photos of 24 MP over HTTP, 8 requests at once      %6.1f photos/s   (%.1f times one at a time)",
          SHOOT_SIZE, together, together / alone);
}

}  // namespace

int main() { return orvane::testing::run_benchmark("thumbnail", run); }
