#pragma once
// Culling while the cards copy: the project on the primary destination is made as soon as
// the first file lands there, and every file verified after it joins the project with
// its thumbnail made, its capture time read and its audit stored, on a thread of its own
// so that the copies never wait for a decoder.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

class CullingFeed {
public:
    // `opened` is told the project's folder once its document exists.
    CullingFeed(std::filesystem::path primary, std::function<void(const std::string& project_dir)> opened);
    ~CullingFeed();
    CullingFeed(const CullingFeed&) = delete;
    CullingFeed& operator=(const CullingFeed&) = delete;

    // A file verified in the primary destination.
    void add(const std::filesystem::path& file);
    // Waits until every file added has been taken in.
    void finish();

private:
    void run();
    void take_in(const std::vector<std::filesystem::path>& files);

    std::filesystem::path primary_;
    std::function<void(const std::string&)> opened_;
    bool project_ready_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::filesystem::path> waiting_;
    bool finishing_ = false;
    std::thread worker_;
};

}  // namespace orvane
