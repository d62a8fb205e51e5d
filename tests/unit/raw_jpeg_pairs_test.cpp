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

// The index of a document's photos answers each photo's partner as the walk of every key
// does, both ways, and nothing for a photo outside any pair or outside the document.
TEST(PartnerIndex, AnswersThePartnerThatTheWalkOfEveryKeyFinds) {
    json::Object photos;
    for (const char* key : {"IMG_1.CR2", "IMG_1.JPG", "IMG_2.JPG", "day2/a.nef", "day2/A.jpeg", "x.cr2", "x.jpg",
                            "x.JPG", "y.dng", "y.png", "b/z.jpg", "c/z.nef", "DSC_0001_edit.ARW", "DSC_0001_edit.jpg"})
        photos[key] = json::Object{{"status", "pending"}};
    PartnerIndex index(photos);
    int paired = 0;
    for (const auto& photo : photos) {
        std::optional<std::string> walked = pair_partner(photos, photo.key());
        EXPECT_EQ(index.partner_of(photo.key()), walked) << photo.key();
        paired += walked.has_value();
    }
    EXPECT_EQ(paired, 6);
    EXPECT_EQ(index.partner_of("IMG_1.CR2"), "IMG_1.JPG");
    EXPECT_EQ(index.partner_of("day2/A.jpeg"), "day2/a.nef");
    EXPECT_EQ(index.partner_of("IMG_3.CR2"), std::nullopt);
}

}  // namespace
}  // namespace orvane
