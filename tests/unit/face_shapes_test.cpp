// The face measures depend on the face alone: the same face drawn in pixels gives the
// same values in frames of any shape and size, and at any size of its own.
#include "vision/face/face_measures.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::vision::face {
namespace {

// A face drawn in pixels, `scale` times the size below, at `at` in a frame of `frame`:
// forehead to chin 200 px, eye corners 40 px apart with lids 8 px apart, a mouth 50 px
// wide and 6 px open, the lip centre 3 px below the corners. `tilt` turns it (radians).
FaceLandmarks face_in(cv::Size frame, cv::Point2d at, double scale = 1, double tilt = 0) {
    FaceLandmarks face(FACE_POINTS);
    auto put = [&](int index, double x, double y) {
        double c = std::cos(tilt), s = std::sin(tilt);
        double px = at.x + scale * (c * x - s * y), py = at.y + scale * (s * x + c * y);
        face[index] = {px / frame.width, py / frame.height, 0};
    };
    const int lids[2][4] = {{160, 144, 158, 153}, {385, 380, 387, 373}};
    const int corners[2][2] = {{33, 133}, {362, 263}};
    for (int eye = 0; eye < 2; ++eye) {
        double x = eye * 60.0;
        put(corners[eye][0], x, 0);
        put(corners[eye][1], x + 40, 0);
        for (int k = 0; k < 4; k += 2) put(lids[eye][k], x + 10 + 5 * k, -4), put(lids[eye][k + 1], x + 10 + 5 * k, 4);
    }
    put(10, 50, -60), put(152, 50, 140);
    put(61, 25, 90), put(291, 75, 90), put(13, 50, 91), put(14, 50, 97), put(0, 50, 93), put(17, 50, 93);
    return face;
}

TEST(FaceShapes, TheSameFaceGivesTheSameMeasuresInAnyFrameAtAnySize) {
    FaceMeasures reference = measure_face(face_in({600, 400}, {250, 150}), {600, 400});
    EXPECT_NEAR(reference.eye_ratio_1, 8 / 40.0, 1e-5);
    EXPECT_NEAR(reference.eye_ratio_2, 8 / 40.0, 1e-5);
    EXPECT_NEAR(reference.mouth_ratio, 6 / 100.0, 1e-5);
    EXPECT_NEAR(reference.lips_apart, 6 / 200.0, 1e-5);
    EXPECT_NEAR(reference.smile_value, 3 / 200.0, 1e-5);
    struct Case {
        cv::Size frame;
        cv::Point2d at;
        double scale, tilt;
    };
    const Case cases[] = {{{400, 600}, {100, 200}, 1, 0},   {{600, 600}, {100, 200}, 1, 0},
                          {{2400, 1600}, {900, 500}, 4, 0}, {{300, 450}, {100, 100}, 0.5, 0},
                          {{600, 600}, {250, 200}, 1, 0.3}, {{1000, 800}, {500, 300}, 2, -0.4}};
    for (const Case& c : cases) {
        FaceMeasures m = measure_face(face_in(c.frame, c.at, c.scale, c.tilt), c.frame);
        std::string where = std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height) + " scale " +
                            std::to_string(c.scale) + " tilt " + std::to_string(c.tilt);
        // The ratios' guard against a zero length (a millionth of a pixel) weighs a little
        // more on a smaller face.
        EXPECT_NEAR(m.eye_ratio_1, reference.eye_ratio_1, 1e-7) << where;
        EXPECT_NEAR(m.eye_ratio_2, reference.eye_ratio_2, 1e-7) << where;
        EXPECT_NEAR(m.mouth_ratio, reference.mouth_ratio, 1e-7) << where;
        EXPECT_NEAR(m.lips_apart, reference.lips_apart, 1e-7) << where;
        EXPECT_NEAR(m.smile_value, reference.smile_value, 1e-7) << where;
    }
}

TEST(FaceShapes, ASmileWideningTheMouthIsNoOpenJaw) {
    // Lips 20 px apart (a tenth of the face's height): on a 50-px mouth the jaw is open,
    // on a smile's 80-px mouth it is not.
    auto with_mouth = [](double width) {
        FaceLandmarks face = face_in({600, 600}, {250, 200});
        auto put = [&](int index, double x, double y) { face[index] = {(250 + x) / 600, (200 + y) / 600, 0}; };
        put(61, 50 - width / 2, 90), put(291, 50 + width / 2, 90), put(13, 50, 85), put(14, 50, 105);
        return measure_face(face, {600, 600});
    };
    EXPECT_TRUE(with_mouth(50).mouth_open());
    EXPECT_FALSE(with_mouth(80).mouth_open());
}

}  // namespace
}  // namespace orvane::vision::face
