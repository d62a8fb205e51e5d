// The face engine's cost per call: the detector network, the landmark network for one
// and for five faces, the landmarker's load, and analyze_face_metrics on 512-pixel
// thumbnails with one face and with five, each on one thread (the batch audit runs one
// worker process per core) and on OpenCV's default thread count.
#include "console.hpp"
#include "services/analysis/audit_service.hpp"
#include "support/face_fixtures.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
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
    // This is the service's own landmarker, not a second one, so the figures for the single
    // networks and for analyze_face_metrics come from the same object. The reference is valid only
    // while `service` lives.
    vision::face::FaceLandmarker& landmarker = *service.mp_face_mesh;

    cv::Mat bgr = cv::imread(one_face.string()), rgb, image;
    // OpenCV reads files as BGR, so the channels are swapped first. The conversion to float has no
    // scale factor, so the values keep their range of 0 to 255.
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    rgb.convertTo(image, CV_32F);
    std::vector<vision::face::Region> one_region, five_regions;
    for (const auto& d : landmarker.detect_faces(image)) one_region.push_back(vision::face::face_region(d, 512, 512));
    // Five copies of the same region make the batch differ from the single-face run only in its
    // size. If no face was detected, `at` throws here instead of reading past the end of an empty
    // list.
    for (int k = 0; k < 5; ++k) five_regions.push_back(one_region.at(0));

    for (int threads : {1, cv::getNumberOfCPUs()}) {
        // This setting holds for the whole process, so it also governs the OpenCV work inside the
        // service until the next pass changes it.
        cv::setNumThreads(threads);
        report("detector network + decoding (128 x 128)", threads, time_ms([&] { landmarker.detect_faces(image); }));
        report("full-range detector network + decoding (192 x 192)", threads,
               time_ms([&] { landmarker.detect_full_range(image); }));
        report("landmark network, 1 face (192 x 192)", threads,
               time_ms([&] { landmarker.find_landmarks(image, one_region); }));
        report("landmark network, 5 faces in one batch", threads,
               time_ms([&] { landmarker.find_landmarks(image, five_regions); }));
        // Both thumbnails must yield a face before anything is timed, since a photo without one
        // would make the figures below meaningless. The check is repeated for each thread count.
        auto one = service.analyze_face_metrics(one_face), five = service.analyze_face_metrics(five_faces);
        if (!one.has_face || !five.has_face) return 1;
        report("analyze_face_metrics, 512 thumbnail, 1 face", threads,
               time_ms([&] { service.analyze_face_metrics(one_face); }));
        report("analyze_face_metrics, 512 thumbnail, 5 faces", threads,
               time_ms([&] { service.analyze_face_metrics(five_faces); }));
        report("analyze_face_metrics, thorough search, 6 faces", threads,
               time_ms([&] { service.analyze_face_metrics(five_faces, FaceSearch::Thorough); }));
        // Each round builds a new landmarker and destroys it at the end of the lambda, so the
        // release is timed too. Ten rounds replace the usual hundred, which with the untimed first
        // call makes eleven loads.
        report("landmarker load (bundle, both nets, first pass)", threads,
               time_ms([&] { vision::face::FaceLandmarker fresh(settings.packaged_model); }, 10));
    }
    print_line("reference: MediaPipe's own runtime takes about 100 ms per photo in still-image mode on its CPU path");
    fs::remove_all(folder);
    return 0;
}
