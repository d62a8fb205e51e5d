// The answer of a cached image whose file another request's eviction removes between its
// making and its reading: made once more and answered, never taken for a missing photo.
#include "api/thumbnails/cached_image.hpp"
#include "failures.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;

TEST(CachedImageAnswer, AFileEvictedBeforeItIsReadIsMadeAgain) {
    fs::path file = fs::temp_directory_path() / "evicted.jpg";
    int made = 0;
    auto make = [&] {
        // The first making finds the file, which is evicted before the answer reads it.
        if (++made == 2) testing::write_text(file, "jpeg bytes");
        return file;
    };
    http::Response answer = api::cached_image_answer(make);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "jpeg bytes");
    EXPECT_EQ(answer.content_type, "image/jpeg");

    // A file that stays away is a failure of its own, after one more try.
    fs::path never = fs::temp_directory_path() / "never.jpg";
    made = 0;
    EXPECT_THROW(api::cached_image_answer([&] { return ++made, never; }), NotFoundError);
    EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace orvane
