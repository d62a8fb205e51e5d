// Export of a generated shoot of 2,000 real-sized JPEGs (12 megapixels, made from a test
// fixture) against a plain `cp -p` of the same files into one folder. Both copy the same
// bytes and keep times and permission bits; the figure of interest is the ratio.
#include "console.hpp"
#include "services/background_job.hpp"
#include "services/project/project_service.hpp"
#include "support/real_sized_photo.hpp"

#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PHOTO_COUNT = 2000;
constexpr int ROUNDS = 5;

// A 4000x3000 JPEG at quality 92, about 3 MB like a camera file of that size.
std::vector<uchar> make_photo() {
    cv::Mat photo = testing::real_sized_photo(ORVANE_SOURCE_DIR "/tests/fixtures/bursts/fruits.jpg",
                                              cv::Size(4000, 3000));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
    return bytes;
}

fs::path make_shoot(const fs::path& folder, const std::vector<uchar>& photo) {
    fs::create_directories(folder);
    json::Object photos;
    for (int i = 0; i < PHOTO_COUNT; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i + 1);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
        photos[name] =
            json::Object{{"status", "selected"}, {"albums", json::Array{}}, {"metrics", json::Object{}}};
    }
    json::Object document{
        {"project_name", "Bench"}, {"source_directory", folder.string()}, {"photos", photos}};
    ProjectService::write_document(ProjectService()._get_project_file(folder.string()), document);
    return folder;
}

std::size_t count_files(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                      [](const fs::directory_entry& e) { return e.is_regular_file(); }));
}

struct Timing {
    double returned;  // seconds until the copying call returned
    double on_disk;   // seconds until the copies were flushed to the disk as well
};

// One run from the same state every time: no earlier output, nothing left to flush.
template <class Run>
Timing timed(const std::vector<fs::path>& outputs, Run run) {
    for (const fs::path& output : outputs) fs::remove_all(output);
    ::sync();
    auto start = Clock::now();
    run();
    double returned = std::chrono::duration<double>(Clock::now() - start).count();
    ::sync();
    return {returned, std::chrono::duration<double>(Clock::now() - start).count()};
}

double median(const std::vector<Timing>& timings, double Timing::*field) {
    std::vector<double> values;
    for (const Timing& timing : timings) values.push_back(timing.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const std::vector<Timing>& exports, const std::vector<Timing>& copies, double photo_bytes) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "export of %d photos of %.1f MB (%.0f MB in all), median of %d runs:", PHOTO_COUNT,
                  photo_bytes / 1e6, photo_bytes * PHOTO_COUNT / 1e6, ROUNDS);
    print_line(line);
    for (auto [field, what] : {std::pair{&Timing::returned, "until it returns"},
                               std::pair{&Timing::on_disk, "until flushed to disk"}}) {
        double export_time = median(exports, field), copy_time = median(copies, field);
        std::snprintf(line, sizeof line, "  %-22s export %6.0f ms, cp -p %6.0f ms, export / cp -p %.2f", what,
                      export_time * 1e3, copy_time * 1e3, export_time / copy_time);
        print_line(line);
    }
}

// Removes the workload (several gigabytes) however the benchmark ends.
struct Workload {
    fs::path folder = fs::temp_directory_path() / ("orvane-export-bench-" + std::to_string(::getpid()));
    ~Workload() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

void run() {
    Workload workload;
    const fs::path& work = workload.folder;
    setenv("LOCALAPPDATA", (work / "appdata").c_str(), 1);
    std::vector<uchar> photo = make_photo();
    fs::path shoot = make_shoot(work / "shoot", photo);
    fs::path exported = work / "exported";
    fs::path copied = work / "copied";
    std::string copy_command = "mkdir -p '" + copied.string() + "' && cp -p '" + shoot.string() +
                               "'/*.JPG '" + copied.string() + "'";

    auto export_run = [&] {
        ProjectService().start_export(shoot.string(), exported.string());
        wait_for_background_jobs();
        json::Object status = ProjectService::get_export_status(shoot.string());
        if (status.at("status") != "done" ||
            count_files(exported / "Bench" / "Selected") != std::size_t{PHOTO_COUNT})
            throw RuntimeFailure("the export did not copy every photo: " + json::to_compact_text(status));
    };
    auto copy_run = [&] {
        if (std::system(copy_command.c_str()) != 0) throw RuntimeFailure("cp -p failed");
    };

    // The order alternates, so that neither side always runs on a disk the other just used.
    std::vector<Timing> exports, copies;
    for (int round = 0; round < ROUNDS; ++round) {
        if (round % 2 == 0) exports.push_back(timed({exported, copied}, export_run));
        copies.push_back(timed({exported, copied}, copy_run));
        if (round % 2 == 1) exports.push_back(timed({exported, copied}, export_run));
    }
    report(exports, copies, static_cast<double>(photo.size()));
}

}  // namespace

int main() {
    try {
        run();
        return 0;
    } catch (const std::exception& failure) {
        print_line(std::string("export benchmark failed: ") + failure.what());
        return 1;
    }
}
