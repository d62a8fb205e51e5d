#pragma once
// The grid thumbnails of an opened project that the cache lacks, made before the page asks
// for them, on every usable core: a new shoot is then filled at the rate of the decoder
// rather than that of the browser's six connections. The photos the page shows go first
// (it tells as it scrolls), the rest follow in the order given (the order they were shot,
// once it is known); the page's own
// requests take the thumbnails made here (see ImageService: a request for one being made
// waits for it).
#include "services/thumbnails/fill_queue.hpp"
#include "services/thumbnails/image_service.hpp"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

class ThumbnailFiller {
public:
    ThumbnailFiller(ImageService images, std::size_t threads);
    ~ThumbnailFiller();
    ThumbnailFiller(const ThumbnailFiller&) = delete;
    ThumbnailFiller& operator=(const ThumbnailFiller&) = delete;

    using Order = std::function<std::vector<std::filesystem::path>()>;
    // The photos of the project just opened (named by `project`), in the order to make
    // them; what another project left waiting is dropped. `better_order`, when given, is
    // worked out by one of the filler's threads (the others go on meanwhile) and then
    // reorders the rest still waiting.
    void fill(const std::string& project, std::vector<std::filesystem::path> photos, Order better_order = {});
    // Whether `project` is the one filled last.
    bool fills(const std::string& project) const;
    // These photos go before every other waiting one, in their order (the page's first
    // cells first).
    void put_first(const std::vector<std::filesystem::path>& photos);
    // Waits until no photo waits and none is being made.
    void wait_until_idle();
    std::size_t waiting() const;

private:
    void run();
    void take_better_order(std::unique_lock<std::mutex>& guard);

    ImageService images_;
    mutable std::mutex lock_;
    std::condition_variable asked_;
    std::condition_variable idle_;
    std::string project_;
    FillQueue waiting_;
    Order better_order_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orvane
