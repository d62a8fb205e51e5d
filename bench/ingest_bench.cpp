// Ingest of a card of 24-megapixel JPEGs (made from a test fixture) against the floor of
// doing it by hand: `cp -p` of the card into the destination (and the backup), then
// `sha256sum` of the card's files and of every copy, in the same run, each side from the
// same state (no earlier output, nothing left to flush). The ingest reads each copy back
// from the device after flushing it, which the floor does not; it is timed to the end of
// its last verified copy, the floor to the end of its last checksum.
//
// Also the two digests the copy verification could use, over the same buffer.
//
//   ingest_bench [photos]   (default 200; 2,000 photos need about 50 GB of room)
//
// The card is a folder in /dev/shm when there is room (a card reader faster than any
// card, so the copy and the verification are what is measured), else in the temporary
// folder; the destinations lie in the temporary folder.
#include "console.hpp"
#include "services/ingest/content_hash.hpp"
#include "services/ingest/ingest_copy.hpp"
#include "support/real_sized_photo.hpp"

#include <openssl/evp.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/statvfs.h>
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

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A 6000x4000 JPEG at quality 92.
std::vector<uchar> make_photo() {
    cv::Mat photo = testing::real_sized_photo(ORVANE_SOURCE_DIR "/tests/fixtures/bursts/fruits.jpg", cv::Size(6000, 4000));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
    return bytes;
}

// Each file differs from the others by a comment segment after the start marker, as each
// camera file differs: no two copies share their content.
void make_card(const fs::path& card, const std::vector<uchar>& photo, int count) {
    fs::path folder = card / "DCIM" / "100CANON";
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32], comment[16];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i + 1);
        std::snprintf(comment, sizeof comment, "shot %08d", i);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(photo.data()), 2);  // SOI
        const unsigned char segment[4] = {0xFF, 0xFE, 0x00, static_cast<unsigned char>(2 + 14)};
        out.write(reinterpret_cast<const char*>(segment), 4);
        out.write(comment, 14);
        out.write(reinterpret_cast<const char*>(photo.data()) + 2, static_cast<std::streamsize>(photo.size() - 2));
    }
}

double digest_rate(const std::vector<std::byte>& buffer, bool sha256) {
    auto start = Clock::now();
    for (int round = 0; round < 4; ++round) {
        if (!sha256) {
            content_hash(buffer);
            continue;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(buffer.data(), buffer.size(), digest, &length, EVP_sha256(), nullptr);
    }
    return 4.0 * static_cast<double>(buffer.size()) / seconds_since(start) / 1e6;
}

void report_digests() {
    std::vector<std::byte> buffer(256 << 20);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::byte>(i * 2654435761u >> 13);
    char line[160];
    std::snprintf(line, sizeof line, "digests over 256 MB in memory: XXH3-128 %.0f MB/s, SHA-256 (OpenSSL) %.0f MB/s",
                  digest_rate(buffer, false), digest_rate(buffer, true));
    print_line(line);
}

std::uintmax_t free_bytes(const fs::path& folder) {
    struct statvfs facts {};
    return ::statvfs(folder.c_str(), &facts) == 0 ? static_cast<std::uintmax_t>(facts.f_bavail) * facts.f_frsize : 0;
}

struct Workload {
    fs::path card_root;
    fs::path work = fs::temp_directory_path() / ("orvane-ingest-bench-" + std::to_string(::getpid()));
    ~Workload() {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        fs::remove_all(card_root, ignored);
    }
};

// One side of one round, from the same state as every other.
template <class Run>
double timed(const std::vector<fs::path>& outputs, Run run) {
    for (const fs::path& output : outputs) {
        fs::remove_all(output);
        fs::create_directories(output);
    }
    ::sync();
    auto start = Clock::now();
    run();
    return seconds_since(start);
}

void run_command(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw RuntimeFailure("failed: " + command);
}

void run(int count) {
    Workload workload;
    std::vector<uchar> photo = make_photo();
    double card_bytes = static_cast<double>(photo.size() + 18) * count;
    workload.card_root = free_bytes("/dev/shm") > card_bytes * 1.5 ? fs::path("/dev/shm") / workload.work.filename()
                                                                    : workload.work / "card-root";
    fs::path card = workload.card_root / "card";
    make_card(card, photo, count);
    fs::path primary = workload.work / "primary", backup = workload.work / "backup", records = workload.work / "records";
    fs::path files = card / "DCIM" / "100CANON";

    char line[240];
    std::snprintf(line, sizeof line, "ingest of %d photos of %.1f MB (%.0f MB in all), card in %s:", count,
                  photo.size() / 1e6, card_bytes / 1e6, workload.card_root.parent_path().c_str());
    print_line(line);
    report_digests();

    for (bool with_backup : {false, true}) {
        std::vector<fs::path> outputs{primary, records};
        if (with_backup) outputs.push_back(backup);
        IngestRequest asked;
        asked.sources = {card.string()};
        asked.primary = primary.string();
        if (with_backup) asked.backup = backup.string();
        asked.templates = {"", "{original}", ""};
        auto ingest = [&] {
            IngestJob job(records);
            IngestPlan plan = plan_ingest(asked, records, {});
            job.start(plan.request, plan.totals);
            copy_shots(plan, records, job, {});
            job.finish();
            json::Object progress = *IngestJob::progress();
            if (progress.at("destinations").as_array().back().at("files_done") != count)
                throw RuntimeFailure("the ingest did not verify every photo: " + json::to_compact_text(progress));
        };
        std::string copies = "cp -p '" + files.string() + "'/*.JPG '" + primary.string() + "'";
        std::string sums = "sha256sum '" + files.string() + "'/*.JPG '" + primary.string() + "'/*.JPG";
        if (with_backup) {
            copies += " && cp -p '" + files.string() + "'/*.JPG '" + backup.string() + "'";
            sums += " '" + backup.string() + "'/*.JPG";
        }
        auto by_hand = [&] { run_command(copies + " && " + sums + " > /dev/null"); };

        std::vector<double> ours, floor;
        for (int round = 0; round < 3; ++round) {
            if (round % 2 == 0) ours.push_back(timed(outputs, ingest));
            floor.push_back(timed(outputs, by_hand));
            if (round % 2 == 1) ours.push_back(timed(outputs, ingest));
        }
        std::sort(ours.begin(), ours.end());
        std::sort(floor.begin(), floor.end());
        double copied = card_bytes * (with_backup ? 2 : 1);
        std::snprintf(line, sizeof line,
                      "  %-15s ingest %6.2f s (%4.0f MB/s written), cp -p + sha256sum %6.2f s (%4.0f MB/s); "
                      "ingest / floor %.2f (medians of 3)",
                      with_backup ? "with backup" : "primary only", ours[1], copied / ours[1] / 1e6, floor[1],
                      copied / floor[1] / 1e6, ours[1] / floor[1]);
        print_line(line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 200);
        return 0;
    } catch (const std::exception& failure) {
        print_line(std::string("ingest benchmark failed: ") + failure.what());
        return 1;
    }
}
