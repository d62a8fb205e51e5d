// The soft-frame rule measured on a generated shoot: nine real scenes, five 24-megapixel
// frames each (moved a little between frames, as in a burst), some of them blurred by
// defocus or camera shake before the sensor grain. Every frame is audited as the batch
// audit does it (its 512-pixel thumbnail, face sharpness where there is a face); the
// table shows which frames the absolute default threshold and the rule at several
// settings flag. The findings are kept in bench/SOFT_FRAMES.md.
#include "services/analysis/photo_audit.hpp"
#include "support/bench_support.hpp"
#include "support/face_fixtures.hpp"
#include "support/real_sized_photo.hpp"
#include "vision/relative_sharpness.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace orvane;

namespace {

constexpr int FRAMES_PER_SCENE = 5;
const cv::Size FRAME(6000, 4000);
constexpr double DEFAULT_THRESHOLD = 15;

enum class Blur { none, defocus, shake };

struct Frame {
    std::string scene;
    Blur blur = Blur::none;
    double strength = 0;  // defocus sigma or shake length, in frame pixels
    double score = 0;
};

fs::path scene_photo(const std::string& name) {
    fs::path fixture = fs::path(ORVANE_SOURCE_DIR) / "tests" / "fixtures" / "bursts" / name;
    return fs::exists(fixture) ? fixture : testing::face_photo(name);
}

cv::Mat blurred(const cv::Mat& frame, const Frame& plan, cv::RNG& rng) {
    cv::Mat out;
    if (plan.blur == Blur::defocus) {
        cv::GaussianBlur(frame, out, cv::Size(), plan.strength);
        return out;
    }
    // Camera shake: a straight streak of the given length at a random angle.
    int size = static_cast<int>(plan.strength) | 1;
    cv::Mat kernel = cv::Mat::zeros(size, size, CV_32F);
    double angle = rng.uniform(0.0, CV_PI);
    cv::Point2d half(std::cos(angle) * size / 2, std::sin(angle) * size / 2);
    cv::Point2d centre(size / 2.0, size / 2.0);
    cv::line(kernel, centre - half, centre + half, cv::Scalar(1), 1, cv::LINE_AA);
    kernel /= cv::sum(kernel)[0];
    cv::filter2D(frame, out, -1, kernel);
    return out;
}

// One frame of the scene: the photo enlarged past the frame, a shifted window of it,
// the blur of the plan, then grain as a sensor adds it.
cv::Mat make_frame(const cv::Mat& enlarged, const Frame& plan, cv::RNG& rng) {
    cv::Point shift(rng.uniform(0, enlarged.cols - FRAME.width), rng.uniform(0, enlarged.rows - FRAME.height));
    cv::Mat frame = enlarged(cv::Rect(shift, FRAME)).clone();
    if (plan.blur != Blur::none) frame = blurred(frame, plan, rng);
    testing::add_sensor_grain(frame);
    return frame;
}

std::vector<Frame> plan_shoot(cv::RNG& rng) {
    const char* scenes[] = {"leuven_x00.jpg", "rubberwhale_1.jpg", "fruits.jpg",  "astronaut.jpg", "chelsea.jpg",
                            "coffee.jpg",     "sample1.jpg",       "sample3.jpg", "sample6.jpg"};
    std::vector<Frame> frames;
    for (const char* scene : scenes) {
        // One or two of the five frames blurred, at random places.
        int soft = rng.uniform(1, 3);
        std::vector<int> order = {0, 1, 2, 3, 4};
        cv::randShuffle(order, 1.0, &rng);
        for (int k = 0; k < FRAMES_PER_SCENE; ++k) {
            Frame f{scene};
            bool is_soft = std::find(order.begin(), order.begin() + soft, k) != order.begin() + soft;
            if (is_soft) {
                f.blur = rng.uniform(0, 2) ? Blur::defocus : Blur::shake;
                f.strength = f.blur == Blur::defocus ? rng.uniform(10.0, 24.0) : rng.uniform(50.0, 120.0);
            }
            frames.push_back(f);
        }
    }
    return frames;
}

struct Tally {
    int soft_flagged = 0, soft_total = 0, sharp_flagged = 0, sharp_total = 0;
};

Tally tally(const std::vector<Frame>& frames, const std::vector<bool>& flagged) {
    Tally t;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        bool soft = frames[i].blur != Blur::none;
        (soft ? t.soft_total : t.sharp_total)++;
        if (flagged[i]) (soft ? t.soft_flagged : t.sharp_flagged)++;
    }
    return t;
}

void run() {
    testing::BenchWorkload workload("soft-frames");
    setenv("LOCALAPPDATA", (workload.folder / "appdata").c_str(), 1);
    setenv("TMPDIR", (workload.folder / "tmp").c_str(), 1);
    fs::create_directories(workload.folder / "tmp");
    fs::path shoot = workload.folder / "shoot";
    fs::create_directories(shoot);

    cv::RNG rng(20240611);
    std::vector<Frame> frames = plan_shoot(rng);
    std::string loaded;
    cv::Mat enlarged;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& f = frames[i];
        if (f.scene != loaded) {
            cv::Mat photo = cv::imread(scene_photo(f.scene).string(), cv::IMREAD_COLOR);
            if (photo.empty()) throw std::runtime_error(f.scene + " is missing: run scripts/setup");
            // Fill the frame plus room to move, keeping the photo's shape.
            double scale = std::max((FRAME.width + 120.0) / photo.cols, (FRAME.height + 120.0) / photo.rows);
            cv::resize(photo, enlarged, cv::Size(), scale, scale, cv::INTER_CUBIC);
            loaded = f.scene;
        }
        fs::path file = shoot / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        cv::imwrite(file.string(), make_frame(enlarged, f, rng), {cv::IMWRITE_JPEG_QUALITY, 92});
        f.score = audit_single_photo(file).blur_score;
        fs::remove(file);
    }

    // A frame a second, as in a quick sequence: every window lies within the same minute.
    std::vector<vision::TimedScore> scores;
    for (const Frame& f : frames) scores.push_back({f.score, static_cast<double>(scores.size())});
    std::vector<vision::Softness> chosen = vision::soft_frames(scores);
    std::printf("frame  scene              blur     amount  score  neighbours  soft\n");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const char* kind = f.blur == Blur::none ? "none" : f.blur == Blur::defocus ? "defocus" : "shake";
        std::printf("%5zu  %-17s  %-8s %6.1f  %6.1f  %9.1f  %s\n", i, f.scene.c_str(), kind, f.strength, f.score,
                    chosen[i].neighbours, chosen[i].soft ? "soft" : "");
    }

    std::vector<bool> absolute;
    for (const vision::TimedScore& s : scores) absolute.push_back(s.score < DEFAULT_THRESHOLD);
    Tally t = tally(frames, absolute);
    std::printf("\nabsolute threshold %.0f: %d of %d blurred frames flagged, %d of %d sharp ones\n",
                DEFAULT_THRESHOLD, t.soft_flagged, t.soft_total, t.sharp_flagged, t.sharp_total);
    for (int window : {2, 3, 4, 6}) {
        for (double fraction : {0.4, 0.5, 0.6, 0.7}) {
            std::vector<bool> flagged;
            for (const vision::Softness& s : vision::soft_frames(scores, window, fraction)) flagged.push_back(s.soft);
            t = tally(frames, flagged);
            std::printf("window %d, under %.0f %% of the neighbours' median: %d of %d blurred frames flagged, "
                        "%d of %d sharp ones%s\n",
                        window, fraction * 100, t.soft_flagged, t.soft_total, t.sharp_flagged, t.sharp_total,
                        window == vision::SOFT_WINDOW && fraction == vision::SOFT_FRACTION ? "  (the rule)" : "");
        }
    }
}

}  // namespace

int main() {
    register_audit_work();
    return testing::run_benchmark("soft frames", run);
}
