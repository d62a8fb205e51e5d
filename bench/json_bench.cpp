// Reading and writing a 100,000-photo project document: read + parse, the file text
// form, and safe_write_json, against the bars of the project (parse with repairs under
// 100 ms, safe_write_json under 80 ms).
#include "console.hpp"
#include "json/json.hpp"
#include "json/safe_write.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace orvane;
namespace fs = std::filesystem;

constexpr int PHOTO_COUNT = 100000;
constexpr int ROUNDS = 15;

// Builds the document from the photo's number alone, without random values or the current time, so
// every run measures the same content and its figures can be compared with earlier ones.
json::Value make_document() {
    const char* colors[] = {"#FF6B6B", "#4ECDC4", "#45B7D1", "#96CEB4", "#FFEAA7"};
    json::Object albums;
    albums["Default Album"] = json::Object{{"color", colors[0]}};
    for (int i = 1; i < 5; ++i) albums["Album " + std::to_string(i)] = json::Object{{"color", colors[i]}};

    json::Object photos;
    // Room for all photos is set aside at once, so the object need not grow step by step while it
    // is filled.
    photos.reserve(PHOTO_COUNT);
    for (int i = 0; i < PHOTO_COUNT; ++i) {
        char key[40];
        // A thousand photos share a day folder: index 0 gives "day001/IMG_00001.JPG" and index
        // 99,999 gives "day100/IMG_100000.JPG". Five digits are a minimum width, so the last
        // number simply takes six.
        std::snprintf(key, sizeof key, "day%03d/IMG_%05d.JPG", i / 1000 + 1, i + 1);
        json::Array photo_albums;
        // The two tests are independent: index 77 is in both albums, index 7 in the first only and
        // index 1 in none. Nearly four fifths of the photos therefore carry an empty list.
        if (i % 7 == 0) photo_albums.push_back("Default Album");
        if (i % 11 == 0) photo_albums.push_back("Album 2");
        // Different divisors keep the values from repeating in step, and the fractions give the
        // number reader and writer digits to work on: index 100 has a blur score of 137 and a
        // smile score of 0.01.
        json::Object metrics{
            {"blur_score", 100.0 + (i % 997) * 0.37},
            {"eyes_open", i % 5 != 0},
            {"is_best_shot", i % 13 == 0},
            {"mouth_open", false},
            {"sad_face", false},
            {"smile_score", (i % 10000) / 10000.0},
            {"has_face", i % 3 != 0},
        };
        photos[key] = json::Object{
            {"status", i % 4 == 0 ? "selected" : "pending"},
            {"albums", std::move(photo_albums)},
            {"metrics", std::move(metrics)},
        };
    }
    json::Object settings{
        {"language", "en"},         {"theme", "system"},         {"auto_advance", true},
        {"blur_threshold", 15.0},   {"active_project_path", nullptr}, {"last_viewed_photo", nullptr},
        {"export_directory", nullptr}, {"last_saved_at", nullptr}, {"has_seen_tour", false},
        {"auto_sync", true},
    };
    return json::Object{
        {"project_name", "Wedding 2024"},
        {"source_directory", "/home/user/Pictures/Wedding 2024"},
        {"created_at", "2024-06-01T10:15:30.123456Z"},
        {"settings", std::move(settings)},
        {"photos", std::move(photos)},
        {"albums", std::move(albums)},
    };
}

// `times` is taken by value because it is sorted here, and the caller's list keeps its order. It
// must not be empty; of 15 runs the median is the eighth smallest.
void print_times(const std::string& name, const std::string& bar, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    char line[200];
    std::snprintf(line, sizeof line, "%-36s median %7.1f ms   best %7.1f ms   %s", name.c_str(),
                  times[times.size() / 2], times.front(), bar.c_str());
    print_line(line);
}

// Processor time of this thread, which does all the work measured here, in ms; steadier
// than the clock on a busy machine.
double thread_milliseconds() {
    // Waiting, for instance for the disk, does not count in this clock. An operation that writes a
    // file can therefore show a much longer elapsed time than processor time.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Median and best time of `ROUNDS` runs, then the median processor time.
void report(const std::string& name, const std::string& bar, const std::function<void()>& operation) {
    std::vector<double> times, processor;
    for (int round = 0; round < ROUNDS; ++round) {
        // The elapsed time starts before the processor time and ends after it, so it includes the
        // two small readings of the processor clock.
        auto start = std::chrono::steady_clock::now();
        double processor_start = thread_milliseconds();
        operation();
        processor.push_back(thread_milliseconds() - processor_start);
        times.push_back(testing::milliseconds_since(start));
    }
    std::sort(processor.begin(), processor.end());
    // The processor time is appended to the text of the bar, with its fraction dropped: 61.9 is
    // shown as 61 ms.
    print_times(name, bar + " processor " + std::to_string(static_cast<int>(processor[ROUNDS / 2])) + " ms", times);
}

// Reading a file into a value, timed apart from releasing the value again.
void report_reading(const std::string& name, const std::string& bar, const fs::path& file) {
    std::vector<double> reading;
    std::vector<double> releasing;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        // The value lives on the heap so that `reset` can destroy it at a chosen moment and be
        // timed. The file's text is a temporary that is freed at the end of this statement, so its
        // release still counts as reading.
        auto value = std::make_unique<json::Value>(json::parse(json::read_file(file)));
        reading.push_back(testing::milliseconds_since(start));
        start = std::chrono::steady_clock::now();
        value.reset();
        releasing.push_back(testing::milliseconds_since(start));
    }
    print_times(name, bar, reading);
    print_times("  then releasing the value", "", releasing);
}

}  // namespace

int main() {
    fs::path folder = fs::temp_directory_path() / ("orvane-json-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path document_file = folder / "project.json";
    fs::path with_nan_file = folder / "project_nan.json";
    // safe_write_json asks for a mutex. Only this thread uses it here, so no waiting for the lock
    // enters the figures.
    std::mutex lock;

    json::Value document = make_document();
    json::safe_write_json(document_file, document, lock);
    // The NaN goes into a copy, so `document` stays free of it for the writing measurements
    // further down.
    json::Value with_nan = document;
    json::Object& first_photo = with_nan.as_object()["photos"].as_object().begin()->value().as_object();
    // A single NaN in the first photo is enough to make the file differ from the ordinary one.
    // JSON has no number for it, which is why this file is read and reported separately.
    first_photo["metrics"].as_object()["blur_score"] = std::nan("");
    json::safe_write_json(with_nan_file, with_nan, lock);

    char line[160];
    std::snprintf(line, sizeof line, "document: %d photos, %.1f MB of file text", PHOTO_COUNT,
                  static_cast<double>(fs::file_size(document_file)) / 1e6);
    print_line(line);

    // Collects the sizes of the results so that the work has a visible use and cannot be dropped
    // as having no effect. The exit code reads it at the end.
    std::size_t sink = 0;
    report_reading("read_file + parse", "(bar with repairs: under 100 ms)", document_file);
    report_reading("read_file + parse, one NaN inside", "(the second reading path)", with_nan_file);
    report("read_file alone", "", [&] { sink += json::read_file(document_file).size(); });
    report("to_file_text", "", [&] { sink += json::to_file_text(document).size(); });
    report("to_compact_text", "", [&] { sink += json::to_compact_text(document).size(); });
    // The file already exists from the preparation above, so every round replaces a file of the
    // same content and none measures a first write into an empty folder.
    report("safe_write_json", "(bar: under 80 ms)",
           [&] { json::safe_write_json(document_file, document, lock); });

    fs::remove_all(folder);
    // The comparison is turned into the exit code: any text produced makes it false, which is 0
    // for success, while a sum of zero ends with 1.
    return sink == 0;
}
