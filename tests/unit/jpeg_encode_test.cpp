// The direct JPEG encoder against OpenCV's writer: the same bytes at every quality the
// program writes, for colour and grey pictures of even and odd sizes, and a clear refusal
// of pictures it does not write.
#include "failures.hpp"
#include "vision/jpeg_encode.hpp"

#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace orvane {
namespace {

TEST(JpegEncode, WritesTheBytesOpenCvWritesForEveryPictureTheProgramEncodes) {
    cv::Mat photo = cv::imread(testing::image_fixture("photo_4x3.jpg").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    for (cv::Size size : {cv::Size(512, 384), cv::Size(511, 337), cv::Size(7, 5), cv::Size(1, 1)})
        for (bool grey : {false, true})
            for (int quality : {85, 90, 97}) {
                cv::Mat picture;
                cv::resize(photo, picture, size, 0, 0, cv::INTER_AREA);
                if (grey) cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
                std::vector<unsigned char> expected;
                ASSERT_TRUE(cv::imencode(".jpg", picture, expected, {cv::IMWRITE_JPEG_QUALITY, quality}));
                EXPECT_EQ(vision::encode_jpeg(picture, quality), expected)
                    << size << (grey ? " grey" : " colour") << " at quality " << quality;
            }
    // A region of a larger picture, whose rows are not contiguous (a loupe tile).
    cv::Mat tile = photo(cv::Rect(3, 5, 64, 48));
    std::vector<unsigned char> expected;
    ASSERT_TRUE(cv::imencode(".jpg", tile, expected, {cv::IMWRITE_JPEG_QUALITY, 90}));
    EXPECT_EQ(vision::encode_jpeg(tile, 90), expected);
}

TEST(JpegEncode, RefusesPicturesThatAreNotEightBitColourOrGrey) {
    for (int type : {CV_8UC4, CV_16UC3, CV_32FC1})
        EXPECT_THROW(vision::encode_jpeg(cv::Mat(4, 4, type, cv::Scalar::all(0)), 90), InvalidValueError) << type;
}

}  // namespace
}  // namespace orvane
