// Batch audit throughput on a generated shoot of 24-megapixel JPEGs with faces, beside the
// Python peer's (bench/peers/audit_peer.py) on the same photos, and the clustering job on
// the same shoot. Run from the repository (make bench), where the
// packaged face model lies in models/.
#include "pool/process_pool.hpp"
#include "services/analysis/audit_job.hpp"
#include "services/analysis/clustering_job.hpp"
#include "services/analysis/photo_audit.hpp"
#include "services/background_job.hpp"
#include "services/progress_registry.hpp"
#include "services/project/project_key.hpp"
#include "support/bench_support.hpp"
#include "support/face_fixtures.hpp"
#include "support/real_sized_photo.hpp"

#include <opencv2/imgcodecs.hpp>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;
using namespace orvane;

namespace {

// Enough photos that the workers' start and the last few photos, which leave workers
// idle, weigh as little as in a real shoot of hundreds.
constexpr int PHOTOS = 840;

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A few distinct 6000 x 4000 frames from the face photos, copied under many names (the
// thumbnail cache is keyed by path, so every copy is decoded anew).
void make_shoot(const fs::path& shoot, int photos) {
    fs::create_directories(shoot);
    std::vector<fs::path> frames;
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "coffee.jpg"}) {
        cv::Mat large = testing::real_sized_photo(testing::face_photo(name), cv::Size(6000, 4000));
        fs::path frame = shoot / ("frame_" + std::string(name));
        cv::imwrite(frame.string(), large, {cv::IMWRITE_JPEG_QUALITY, 92});
        frames.push_back(frame);
    }
    for (int i = 0; i < photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        fs::copy_file(frames[i % frames.size()], shoot / name, fs::copy_options::overwrite_existing);
    }
    for (const auto& frame : frames) fs::remove(frame);
}

// The same photos through the Python peer, right after Orvane's audit of them: with
// OpenCV's Haar face detector and, as the floor of decoding and measuring, without.
void print_peers(const fs::path& shoot, const fs::path& output, double orvane_seconds) {
    std::vector<std::string> photos;
    for (const auto& entry : fs::directory_iterator(shoot))
        if (entry.path().extension() == ".jpg") photos.push_back(entry.path().string());
    for (bool faces : {true, false}) {
        std::vector<std::string> arguments;
        if (!faces) arguments.push_back("--no-faces");
        arguments.push_back(std::to_string(pool::default_worker_count()));
        arguments.push_back(output.string());
        arguments.insert(arguments.end(), photos.begin(), photos.end());
        testing::PeerFigure peer = testing::run_peer("audit_peer.py", arguments);
        if (peer.seconds)
            std::printf("  Python peer on the same photos: %.2f s: %.1f photos/s (%s); Orvane / peer %.2f; load %s\n",
                        *peer.seconds, photos.size() / *peer.seconds, peer.remark.c_str(),
                        *peer.seconds / orvane_seconds, testing::load_average().c_str());
        else
            std::printf("  Python peer skipped: %s\n", peer.remark.c_str());
    }
}

}  // namespace

int main() {
    register_audit_work();
    if (pool::is_worker_process()) return pool::run_worker();

    fs::path root = fs::temp_directory_path() / "orvane-audit-bench";
    fs::remove_all(root);
    setenv("LOCALAPPDATA", (root / "appdata").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    fs::create_directories(root / "tmp");
    fs::path shoot = root / "shoot";
    make_shoot(shoot, PHOTOS);

    ProjectService projects(root / "appdata" / "Orvane");
    projects.create_project("Bench", shoot.string());

    double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
    auto start = std::chrono::steady_clock::now();
    start_batch_audit(projects.resolve(shoot.string()));
    wait_for_background_jobs();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu_before;
    auto record = copy_progress(normalised_project_key(shoot.string()));
    std::printf("batch audit: %d photos of 24 MP in %.2f s: %.1f photos/s with %zu workers (bar: over 100/s on 15 "
                "cores), %.0f ms CPU per photo, state %s; load %s\n",
                PHOTOS, seconds, PHOTOS / seconds, pool::default_worker_count(), cpu * 1000 / PHOTOS,
                record ? std::string(record->at("audit").as_string()).c_str() : "none",
                testing::load_average().c_str());
    print_peers(shoot, root / "peer", seconds);

    // A small batch starts no more workers than it has photos.
    fs::path few = root / "few";
    make_shoot(few, 3);
    projects.create_project("Few", few.string());
    cpu_before = cpu_seconds(RUSAGE_CHILDREN);
    start = std::chrono::steady_clock::now();
    start_batch_audit(projects.resolve(few.string()));
    wait_for_background_jobs();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu_before;
    std::printf("batch audit of 3 photos: %.2f s, %.0f ms CPU in workers; load %s\n", seconds, cpu * 1000,
                testing::load_average().c_str());

    auto clusters = std::make_shared<const ClusterService>();
    start = std::chrono::steady_clock::now();
    start_batch_clustering(projects.resolve(shoot.string()), clusters);
    wait_for_background_jobs();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("clustering job on the same shoot (cached thumbnails): %.2f s\n", seconds);
    fs::remove_all(root);
    return 0;
}
