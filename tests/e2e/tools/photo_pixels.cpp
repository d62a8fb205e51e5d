// The browser tests' view of photos through OpenCV, a decoder that is not the one the
// application serves tiles with:
//   photo_pixels make <fixture> <out.jpg> <width> <height>
//       the fixture enlarged to a camera-sized photo with sensor grain (JPEG quality 92);
//   photo_pixels compare <photo> <screenshot.png> <left> <top>
//       the mean absolute difference per channel between the screenshot and the photo's
//       upright pixels from (left, top) on, and the same one pixel off, as JSON.
#include "support/real_sized_photo.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>

namespace {

double difference(const cv::Mat& photo, const cv::Mat& shot, int left, int top) {
    cv::Rect area(left, top, shot.cols, shot.rows);
    if ((area & cv::Rect(0, 0, photo.cols, photo.rows)) != area) return -1;
    cv::Mat delta;
    cv::absdiff(photo(area), shot, delta);
    cv::Scalar channels = cv::mean(delta);
    return (channels[0] + channels[1] + channels[2]) / 3;
}

int compare(const std::string& photo_path, const std::string& shot_path, int left, int top) {
    cv::Mat photo = cv::imread(photo_path);  // upright by its EXIF orientation
    cv::Mat shot = cv::imread(shot_path, cv::IMREAD_COLOR);
    if (photo.empty() || shot.empty()) return 2;
    double here = difference(photo, shot, left, top);
    double off = difference(photo, shot, left + 1, top + 1);
    std::printf("{\"difference\": %.3f, \"one_pixel_off\": %.3f, \"width\": %d, \"height\": %d}\n", here, off,
                photo.cols, photo.rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 6) {
        cv::Mat photo = orvane::testing::real_sized_photo(argv[2], {std::stoi(argv[4]), std::stoi(argv[5])});
        return cv::imwrite(argv[3], photo, {cv::IMWRITE_JPEG_QUALITY, 92}) ? 0 : 2;
    }
    if (command == "compare" && argc == 6) return compare(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]));
    std::fprintf(stderr, "usage: photo_pixels make FIXTURE OUT W H | compare PHOTO SHOT LEFT TOP\n");
    return 1;
}
