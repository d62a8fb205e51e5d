// A photo's name swapped for a pipe while its thumbnails and tiles are made: the decoders
// read the file that was checked, never the pipe, so no request waits for a writer that
// never comes and the server goes on answering.
#include "services/thumbnails/checked_source.hpp"
#include "support/test_server.hpp"
#include "support/thumbnail_checks.hpp"
#include "support/workspace_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvane {
namespace {
namespace fs = std::filesystem;

TEST(CheckedSource, NamesTheCheckedFileAfterItsNameIsSwappedForAPipe) {
    fs::path folder = testing::make_folder("swapped");
    fs::path photo = folder / "a.jpg";
    testing::write_text(photo, "the photo");
    CheckedSource checked(photo);
    fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::rename(pipe, photo);

    int opened = ::open(checked.path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(opened, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(opened, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    ::close(opened);
    EXPECT_EQ(testing::read_text(checked.path()), "the photo");
    EXPECT_EQ(checked.source(), photo);
    EXPECT_THROW(CheckedSource{photo}, InvalidValueError);
    EXPECT_THROW(CheckedSource{folder / "none.jpg"}, NotFoundError);
}

// Requests for thumbnails of many sizes (each a new decode) while the name flips between
// the photo and a pipe: every request is answered, and so is another client's.
TEST(SwappedFiles, ThumbnailsOfAPhotoSwappedForAPipeAreAllAnswered) {
    fs::path folder = testing::make_folder("swapping");
    fs::path photo = folder / "a.jpg", kept = folder / "kept.jpg", pipe = folder / "pipe";
    fs::copy_file(testing::image_fixture("orientation_1.jpg"), kept);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto server = testing::start_orvane();

    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        // Each name in turn takes the photo's place, and is linked back to be swapped in again.
        for (bool fifo = false; swapping; fifo = !fifo) {
            fs::path next = fifo ? pipe : kept;
            fs::path spare = folder / (fifo ? "pipe-next" : "kept-next");
            fs::create_hard_link(next, spare);
            fs::rename(spare, photo);
        }
    });
    std::atomic<int> answered{0}, requests{0};
    std::vector<std::thread> clients;
    for (int client = 0; client < 6; ++client)
        clients.emplace_back([&, client] {
            testing::TestClient requester(server->port());
            for (int size = 40 + client; size < 400; size += 6) {
                ++requests;
                int status = requester.get("/api/photos/thumbnail?path=" + photo.string() + "&size=" +
                                           std::to_string(size))
                                 .status;
                if (status == 200 || status == 400 || status == 404) ++answered;
            }
        });
    for (auto& client : clients) client.join();
    swapping = false;
    swapper.join();
    // A reader still waiting on the pipe would be let go here, so the test ends either way.
    int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);

    EXPECT_EQ(answered.load(), requests.load());
    EXPECT_EQ(server->get("/api/settings").status, 200);
}

}  // namespace
}  // namespace orvane
