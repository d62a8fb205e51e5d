// A copy that fails names the file that failed: the source for what cannot be read, the
// target for what cannot be written, never the temporary file between them.
#include "services/file_copy.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;

TEST(FileCopy, AFailureNamesTheSourceOrTheTarget) {
    fs::path place = testing::make_folder("copies");
    testing::write_text(place / "photo.jpg", "bytes");
    fs::create_directory(place / "folder.jpg");
    fs::create_directory(place / "taken");
    struct Case {
        fs::path from, to, named;
    };
    for (const Case& c : {Case{place / "missing.jpg", place / "copy.jpg", place / "missing.jpg"},
                          Case{place / "folder.jpg", place / "copy.jpg", place / "folder.jpg"},
                          Case{place / "photo.jpg", place / "taken", place / "taken"}}) {
        try {
            copy_preserving_metadata(c.from, c.to);
            ADD_FAILURE() << c.from << " copied";
        } catch (const IoError& failure) {
            std::string text = failure.what();
            EXPECT_TRUE(text.ends_with(": '" + c.named.string() + "'")) << text;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(place), fs::directory_iterator()), 3);  // no temporary left
}

}  // namespace
}  // namespace orvane
