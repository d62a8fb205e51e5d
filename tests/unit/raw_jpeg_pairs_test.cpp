// RAW+JPEG pairs found from path lists alone: one RAW and one JPEG of the same stem,
// whatever the letter case, pair; anything else does not.
#include "services/photo_formats.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Pairs = std::map<std::string, std::string>;

TEST(RawJpegPairs, OneRawAndOneJpegOfAStemPair) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        Pairs pairs;
    };
    const Case cases[] = {
        {"short names", {"/s/IMG_1.CR2", "/s/IMG_1.JPG", "/s/IMG_2.JPG"}, {{"/s/IMG_1.CR2", "/s/IMG_1.JPG"}}},
        {"stems differing in case", {"/s/a.nef", "/s/A.jpeg"}, {{"/s/a.nef", "/s/A.jpeg"}}},
        // File names of 16 characters and more: their extensions were once read from a
        // copy of the name already freed.
        {"long names",
         {"/shoot/DSC_0001_edit.ARW", "/shoot/DSC_0001_edit.jpg", "/shoot/ABCDEFGHIJKL.CR2", "/shoot/ABCDEFGHIJKL.JPG"},
         {{"/shoot/ABCDEFGHIJKL.CR2", "/shoot/ABCDEFGHIJKL.JPG"}, {"/shoot/DSC_0001_edit.ARW", "/shoot/DSC_0001_edit.jpg"}}},
        {"two JPEGs of one stem", {"/s/x.cr2", "/s/x.jpg", "/s/x.JPG"}, {}},
        {"RAW alone, other photos", {"/s/y.dng", "/s/y.png", "/s/y.tif"}, {}},
        {"same stem in two folders", {"/a/z.nef", "/b/z.jpg"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(raw_jpeg_pairs(c.paths), c.pairs) << c.name;
}

}  // namespace
}  // namespace orvane
