// The face engine's cost per call: the detector network, the landmark network for one
// and for five faces, the landmarker's load, and analyze_face_metrics on 512-pixel
// thumbnails with one face and with five, each on one thread (the batch audit runs one
// worker process per core) and on OpenCV's default thread count; and the processor time
// per photo of both searches over real photos and of a distant group read on a larger decode.
#include "console.hpp"
#include "services/analysis/audit_service.hpp"
#include "services/analysis/photo_audit.hpp"
#include "support/face_fixtures.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 100;

// Both times are in milliseconds. The best run is the one least disturbed by other work on the
// machine, so a wide gap between the two figures points to a noisy measurement.
struct Timing {
    double median;
    double best;
};

// Calls `work` once untimed and then `rounds` times timed, so `rounds` must be at least 1 for the
// list to have a median and a best.
Timing time_ms(const std::function<void()>& work, int rounds = ROUNDS) {
    work();  // the first call sets up buffers
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With an even count this takes the upper of the two middle values: index 50 of 100 sorted
    // times, or index 5 of 10.
    return {times[times.size() / 2], times.front()};
}

void report(const char* what, int threads, Timing t) {
    char line[160];
    std::snprintf(line, sizeof line, "%-52s threads %2d   median %7.2f ms   best %7.2f ms", what, threads, t.median,
                  t.best);
    print_line(line);
}

// A 512-pixel-wide thumbnail of `image`, written as a JPEG the way thumbnails are.
fs::path thumbnail(const cv::Mat& image, const fs::path& path) {
    cv::Mat small;
    // The longer side becomes 512 and the other follows in proportion: 1000 x 750 is scaled by
    // 0.512 to 512 x 384. A smaller picture would be enlarged.
    double scale = 512.0 / std::max(image.cols, image.rows);
    cv::resize(image, small, {}, scale, scale, cv::INTER_AREA);
    cv::imwrite(path.string(), small, {cv::IMWRITE_JPEG_QUALITY, 90});
    return path;
}

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A group far from the camera in a 24-megapixel frame: its faces are 20 to 40 pixels wide
// in the thumbnail. The thumbnail's search alone against the whole audit of the photo,
// which reads the small faces on a larger decode (its thumbnail already cached).
void distant_group(AuditService& service, const fs::path& folder) {
    cv::Mat group = cv::imread(testing::face_photo("sample5.jpg").string()), wide;
    cv::resize(group, wide, {}, 1.5, 1.5, cv::INTER_CUBIC);
    cv::Mat frame(4000, 6000, CV_8UC3, cv::Scalar(90, 100, 110));
    wide.copyTo(frame(cv::Rect(1500, 1000, wide.cols, wide.rows)));
    fs::path photo = folder / "distant.jpg";
    cv::imwrite(photo.string(), frame, {cv::IMWRITE_JPEG_QUALITY, 90});
    cv::Mat small = cv::imread(thumbnail(frame, folder / "distant_512.jpg").string());
    constexpr int ROUNDS_OF_ONE = 10;
    std::size_t alone = service.analyze_face_metrics(small, FaceSearch::Thorough).faces.size();
    double start = cpu_ms();
    for (int round = 0; round < ROUNDS_OF_ONE; ++round) service.analyze_face_metrics(small, FaceSearch::Thorough);
    double thumbnail_ms = (cpu_ms() - start) / ROUNDS_OF_ONE;
    std::size_t larger = audit_single_photo(photo, FaceSearch::Thorough).faces.size();
    start = cpu_ms();
    for (int round = 0; round < ROUNDS_OF_ONE; ++round) audit_single_photo(photo, FaceSearch::Thorough);
    double audit_ms = (cpu_ms() - start) / ROUNDS_OF_ONE;
    char line[200];
    std::snprintf(line, sizeof line,
                  "CPU per photo, distant group 6000 x 4000, thorough: thumbnail alone %.2f ms (%zu faces); "
                  "whole audit with the larger decode %.2f ms (%zu faces)",
                  thumbnail_ms, alone, audit_ms, larger);
    print_line(line);
}

// The processor time one photo's face work takes on one thread, over real photos: the
// group photos and the portrait, each as its 512-pixel thumbnail, in both searches; and a
// distant group in a 24-megapixel frame, whose small faces are read on a larger decode.
void cpu_per_photo(AuditService& service, const fs::path& folder) {
    cv::setNumThreads(1);
    std::vector<fs::path> photos;
    for (const char* name : {"astronaut.jpg", "sample1.jpg", "sample2.jpg", "sample3.jpg", "sample4.jpg", "sample5.jpg",
                             "sample6.jpg"}) {
        photos.push_back(thumbnail(cv::imread(testing::face_photo(name).string()), folder / (std::string("t_") + name)));
    }
    constexpr int ROUNDS_OF_ALL = 10;
    for (FaceSearch search : {FaceSearch::Standard, FaceSearch::Thorough}) {
        std::size_t faces = 0;
        for (const fs::path& photo : photos) faces += service.analyze_face_metrics(photo, search).faces.size();
        double start = cpu_ms();
        for (int round = 0; round < ROUNDS_OF_ALL; ++round)
            for (const fs::path& photo : photos) service.analyze_face_metrics(photo, search);
        char line[160];
        std::snprintf(line, sizeof line, "CPU per photo, %s search, %zu real thumbnails (%zu faces), one thread: %.2f ms",
                      search == FaceSearch::Standard ? "standard" : "thorough", photos.size(), faces,
                      (cpu_ms() - start) / (ROUNDS_OF_ALL * photos.size()));
        print_line(line);
    }
    distant_group(service, folder);
}

}  // namespace

int main() {
    fs::path folder = fs::temp_directory_path() / ("orvane-face-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path one_face = thumbnail(cv::imread(testing::face_photo("astronaut.jpg").string()), folder / "one.jpg");
    fs::path five_faces = thumbnail(testing::face_grid(), folder / "five.jpg");

    FaceModelSettings settings;
    settings.packaged_model = testing::face_model_bundle();
    settings.packaged_full_range = testing::full_range_detector();
    AuditService service(settings);
    if (!service.mp_face_mesh) return 1;
    vision::face::FaceLandmarker& landmarker = *service.mp_face_mesh;

    cv::Mat bgr = cv::imread(one_face.string()), rgb, image;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    rgb.convertTo(image, CV_32F);
    std::vector<vision::face::Region> one_region, five_regions;
    for (const auto& d : landmarker.detect_faces(image)) one_region.push_back(vision::face::face_region(d, 512, 512));
    for (int k = 0; k < 5; ++k) five_regions.push_back(one_region.at(0));

    for (int threads : {1, cv::getNumberOfCPUs()}) {
        cv::setNumThreads(threads);
        report("detector network + decoding (128 x 128)", threads, time_ms([&] { landmarker.detect_faces(image); }));
        report("full-range detector network + decoding (192 x 192)", threads,
               time_ms([&] { landmarker.detect_full_range(image); }));
        report("landmark network, 1 face (192 x 192)", threads,
               time_ms([&] { landmarker.find_landmarks(image, one_region); }));
        report("landmark network, 5 faces in one batch", threads,
               time_ms([&] { landmarker.find_landmarks(image, five_regions); }));
        auto one = service.analyze_face_metrics(one_face), five = service.analyze_face_metrics(five_faces);
        if (!one.has_face || !five.has_face) return 1;
        report("analyze_face_metrics, 512 thumbnail, 1 face", threads,
               time_ms([&] { service.analyze_face_metrics(one_face); }));
        report("analyze_face_metrics, 512 thumbnail, 5 faces", threads,
               time_ms([&] { service.analyze_face_metrics(five_faces); }));
        report("analyze_face_metrics, thorough search, 6 faces", threads,
               time_ms([&] { service.analyze_face_metrics(five_faces, FaceSearch::Thorough); }));
        report("landmarker load (bundle, both nets, first pass)", threads,
               time_ms([&] { vision::face::FaceLandmarker fresh(settings.packaged_model); }, 10));
    }
    cpu_per_photo(service, folder);
    print_line("reference: MediaPipe's own runtime takes about 100 ms per photo in still-image mode on its CPU path");
    fs::remove_all(folder);
    return 0;
}
