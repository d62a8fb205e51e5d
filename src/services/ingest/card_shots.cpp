/*
 * Walks each source for photo files, groups them into shots, reads the facts of each shot from its
 * leading file and numbers the shots by time. card_shots runs the steps in turn: photo_files lists
 * a source, shots_of pairs its files, and read_all_facts fills in facts and seconds for the shots
 * of all sources together. Sorting and numbering come last, because a shot's seconds stay 0 until
 * its facts are read. The worker threads share one atomic index and write to separate shots.
 */
#include "services/ingest/card_shots.hpp"

#include "failures.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "services/metadata/photo_metadata.hpp"
#include "services/photo_formats.hpp"


#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <thread>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// The error-code form of is_directory answers false for a missing path instead of throwing, so
// both a missing source and a plain file end in the NotFoundError.
fs::path scanned_folder(const fs::path& source) {
    std::error_code failure;
    if (!fs::is_directory(source, failure))
        throw NotFoundError("The source folder '" + source.string() + "' does not exist or is not a folder.");
    fs::path camera_folder = source / "DCIM";
    return fs::is_directory(camera_folder, failure) ? camera_folder : source;
}

bool hidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

std::vector<CardFile> photo_files(const fs::path& source) {
    std::vector<CardFile> files;
    fs::recursive_directory_iterator walk(scanned_folder(source), fs::directory_options::skip_permission_denied);
    for (auto entry = walk; entry != fs::recursive_directory_iterator(); ++entry) {
        if (hidden(entry->path())) {
            // Skipping the entry alone would still let the walk go down into a hidden folder, so
            // its recursion is switched off too.
            if (entry->is_directory()) entry.disable_recursion_pending();
            continue;
        }
        std::string name = entry->path().filename().string();
        if (!entry->is_regular_file() || !is_photo_file_name(name, CameraFormats::Every)) continue;
        // The path is kept relative to the source even when the walk began in DCIM, so that
        // CardFile::path() can rebuild it: /card/DCIM/100/A.CR3 under /card becomes
        // DCIM/100/A.CR3.
        files.push_back({source, entry->path().lexically_relative(source).generic_string(), entry->file_size(),
                         std::string(file_name_extension(name))});
    }
    // A directory walk has no promised order. Sorting by path makes the order repeatable, and
    // card_shots falls back on it for shots with equal times.
    std::sort(files.begin(), files.end(), [](const CardFile& a, const CardFile& b) { return a.relative < b.relative; });
    return files;
}

// The file's modification time in the same 19-character form that read_facts cuts from the
// metadata, or an empty text when the file's status cannot be had.
std::string local_file_time(const fs::path& file) {
    auto facts = platform::file_status(file);
    if (!facts) return "";
    std::tm local = platform::local_fields(std::time_t(facts->modified_ns / 1000000000));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Keeps the part below a second, so that files written within one second can still be told apart:
// 1700000000500000000 ns gives 1700000000.5.
double file_seconds(const fs::path& file) {
    auto facts = platform::file_status(file);
    if (!facts) return 0.0;
    return static_cast<double>(facts->modified_ns / 1000000000) + static_cast<double>(facts->modified_ns % 1000000000) / 1e9;
}

// The facts of a shot from the file that leads it; the clock of the camera, not the time
// zone of this machine, names the day.
void read_facts(Shot& shot) {
    const CardFile& lead = shot.files.front();
    fs::path file = lead.path();
    PhotoMetadata metadata = read_photo_metadata(file);
    shot.facts.original = fs::path(lead.relative).stem().string();
    shot.facts.camera = metadata.model;
    // The first 19 characters reach as far as the seconds, so 2024-05-01T10:20:30.25 becomes
    // 2024-05-01T10:20:30. A shorter text counts as no capture time.
    shot.facts.local_time = metadata.capture_time && metadata.capture_time->size() >= 19
                                ? metadata.capture_time->substr(0, 19)
                                : local_file_time(file);
    shot.seconds = metadata.capture_seconds.value_or(file_seconds(file));
}

void read_all_facts(std::vector<Shot>& shots) {
    std::atomic<std::size_t> next{0};
    // Each fetch of the counter hands an index to one thread only, and the vector does not change
    // size meanwhile, so the shots need no lock. A thread ends once its index is past the end.
    auto work = [&] {
        for (std::size_t at = next++; at < shots.size(); at = next++) read_facts(shots[at]);
    };
    // hardware_concurrency may answer 0 when the count is unknown; one thread is then started.
    std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& thread : threads) thread = std::thread(work);
    for (auto& thread : threads) thread.join();
}

// A pair's JPEG leads its shot: it is the file the metadata readers know best.
std::vector<Shot> shots_of(const std::vector<CardFile>& files) {
    std::vector<std::string> relatives;
    for (const CardFile& file : files) relatives.push_back(file.relative);
    std::map<std::string, std::string> pairs = raw_jpeg_pairs(relatives);
    // The pointers lead into `files`, which must stay unchanged while this map is in use.
    std::map<std::string, const CardFile*> by_path;
    for (const CardFile& file : files) by_path[file.relative] = &file;
    std::map<std::string, std::string> jpeg_partner;
    for (const auto& [raw, jpeg] : pairs) jpeg_partner[jpeg] = raw;

    std::vector<Shot> shots;
    for (const CardFile& file : files) {
        if (pairs.contains(file.relative)) continue;  // with its JPEG
        Shot shot;
        shot.files.push_back(file);
        // With A.CR3 and A.JPG paired, the RAW file is passed over above and joins here, giving
        // one shot with A.JPG first and A.CR3 second.
        if (auto raw = jpeg_partner.find(file.relative); raw != jpeg_partner.end())
            shot.files.push_back(*by_path.at(raw->second));
        shots.push_back(std::move(shot));
    }
    return shots;
}

}  // namespace

std::vector<Shot> card_shots(const std::vector<fs::path>& sources, long long first_sequence) {
    std::vector<Shot> shots;
    for (const fs::path& source : sources) {
        std::vector<Shot> found = shots_of(photo_files(source));
        shots.insert(shots.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    read_all_facts(shots);
    // The sort must be stable: shots with equal seconds keep the order of their sources, then of
    // their paths. Numbering follows it, so three shots from 5 on get 5, 6 and 7.
    std::stable_sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) { return a.seconds < b.seconds; });
    for (std::size_t at = 0; at < shots.size(); ++at) shots[at].facts.sequence = first_sequence + static_cast<long long>(at);
    return shots;
}

}  // namespace orvane
