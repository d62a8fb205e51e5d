// A part of a JPEG decoded alone (the rows above skipped, only its block columns decoded)
// has exactly the pixels of the same part of the whole picture's decode, wherever the part
// lies: at the edges, across block boundaries, in baseline and progressive files and with
// grey files decoded to colour.
#include "support/real_sized_photo.hpp"
#include "support/thumbnail_checks.hpp"
#include "vision/jpeg_decode.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace orvane::vision {
namespace {

TEST(JpegRegion, APartDecodedAloneIsThatPartOfTheWholeDecode) {
    cv::Mat photo = testing::real_sized_photo(testing::image_fixture("photo_4x3.jpg"), {1301, 877});
    cv::Mat grey;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    struct Encoding {
        const char* name;
        cv::Mat picture;
        std::vector<int> parameters;
    };
    const Encoding encodings[] = {
        {"baseline, colour subsampled", photo, {cv::IMWRITE_JPEG_QUALITY, 90}},
        {"progressive", photo, {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {"grey", grey, {cv::IMWRITE_JPEG_QUALITY, 90}},
    };
    const cv::Rect parts[] = {{0, 0, 512, 512}, {512, 512, 512, 365}, {1024, 0, 277, 512}, {37, 301, 200, 9},
                              {1300, 876, 1, 1}};
    for (const Encoding& encoding : encodings) {
        std::vector<unsigned char> jpeg;
        ASSERT_TRUE(cv::imencode(".jpg", encoding.picture, jpeg, encoding.parameters));
        cv::Mat whole;
        ASSERT_TRUE(decode_jpeg(jpeg, {.colour = JpegColour::Bgr}, whole));
        for (const cv::Rect& part : parts) {
            SCOPED_TRACE(std::string(encoding.name) + " at " + std::to_string(part.x) + ", " + std::to_string(part.y));
            cv::Mat alone;
            ASSERT_TRUE(decode_jpeg(jpeg, {.colour = JpegColour::Bgr, .region = part}, alone));
            ASSERT_EQ(alone.size(), part.size());
            EXPECT_EQ(cv::norm(alone, whole(part), cv::NORM_INF), 0.0);
        }
    }
}

TEST(JpegRegion, APartIsRefusedForGreyOutputOrAReducedDecode) {
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(64, 64, CV_8UC3, cv::Scalar(10, 20, 30)), jpeg));
    cv::Mat picture;
    EXPECT_FALSE(decode_jpeg(jpeg, {.colour = JpegColour::Grey, .region = cv::Rect(0, 0, 8, 8)}, picture));
    EXPECT_FALSE(decode_jpeg(jpeg, {.reduction = 2, .region = cv::Rect(0, 0, 8, 8)}, picture));
    EXPECT_FALSE(decode_jpeg(jpeg, {.region = cv::Rect(100, 100, 8, 8)}, picture));  // outside the picture
}

}  // namespace
}  // namespace orvane::vision
