// The face judgements on hand-made landmark sets: the thresholds are strict, the smile is
// the largest value rounded to 4 places, the face sharpness the mean of the faces that
// have one.
#include "services/analysis/audit_service.hpp"
#include "vision/face/face_measures.hpp"
#include "vision/sharpness.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>

namespace orvane {
namespace {
using vision::face::FaceLandmarks;

using vision::face::FaceMeasures;

constexpr double EYE_WIDTH = 0.1;

// A face whose measures are set one by one: every point at (0, 0, 0) except those the
// measures use, with the forehead at the top of a square frame and the chin at its bottom,
// so the face is as high as the frame. Distances are along one axis.
struct FaceBuilder {
    FaceLandmarks points = FaceLandmarks(478);

    FaceBuilder() {
        points[152].y = 1.0;
        eyes(0.03);
        mouth(0.01);
    }
    // Both eyes: corners EYE_WIDTH apart, both lid pairs `gap` apart.
    FaceBuilder& eyes(double gap) { return eye(1, gap).eye(2, gap); }
    FaceBuilder& eye(int which, double gap) {
        const int pairs[2][4] = {{160, 144, 158, 153}, {385, 380, 387, 373}};
        const int corners[2][2] = {{33, 133}, {362, 263}};
        points[corners[which - 1][0]].x = 0;
        points[corners[which - 1][1]].x = EYE_WIDTH;
        for (int k = 0; k < 4; k += 2) {
            points[pairs[which - 1][k]].y = 0;
            points[pairs[which - 1][k + 1]].y = gap;
        }
        return *this;
    }
    // Mouth corners 61 and 291 `width` apart at height 0, lips 13 and 14 `gap` apart.
    FaceBuilder& mouth(double gap, double width = 0.2) {
        points[61].x = 0;
        points[291].x = width;
        points[14].z = gap;
        return *this;
    }
    // The lip centre (0 and 17) `value` of the face's height below the corners, which sit
    // at y 0.
    FaceBuilder& smile(double value) {
        points[0].y = value;
        points[17].y = value;
        return *this;
    }
};

// A face whose landmarks span the box from (x0, y0) to (x1, y1): all at one corner but one.
FaceBuilder face_spanning(double x0, double y0, double x1, double y1) {
    FaceBuilder face;
    for (vision::face::Landmark& p : face.points) p = {x0, y0, 0};
    face.points[401] = {x1, y1, 0};
    return face;
}

// A square frame, in which a pixel is a pixel whichever way it runs.
const cv::Mat FLAT(100, 100, CV_8U, cv::Scalar(0));

FaceMetrics measure(const std::vector<FaceBuilder>& faces, const cv::Mat& gray = FLAT) {
    std::vector<FaceLandmarks> sets;
    for (const FaceBuilder& f : faces) sets.push_back(f.points);
    return measure_faces(sets, gray);
}

TEST(FaceMetrics, NoFacesGiveTheDefaults) {
    FaceMetrics none = measure({});
    EXPECT_EQ(none, FaceMetrics{});
    EXPECT_EQ(json::to_compact_text(none.to_json()),
              R"({"eyes_closed":false,"mouth_open":false,"sad_face":false,"smile_score":0.0,)"
              R"("face_sharpness":0.0,"has_face":false})");
}

// The calls are strict: a measure exactly at its threshold is not past it.
TEST(FaceMetrics, EyeRatioBelowThresholdOnlyIsClosed) {
    using vision::face::EYE_CLOSED_BELOW;
    auto eyes = [](double first, double second) {
        FaceMeasures m;
        m.eye_ratio_1 = first, m.eye_ratio_2 = second;
        return m.eyes_closed();
    };
    double below = std::nextafter(EYE_CLOSED_BELOW, 0.0);
    EXPECT_FALSE(eyes(EYE_CLOSED_BELOW, EYE_CLOSED_BELOW));
    EXPECT_TRUE(eyes(below, EYE_CLOSED_BELOW));
    EXPECT_TRUE(eyes(EYE_CLOSED_BELOW, below));
    // The ratio of a drawn face: lids a tenth of the eye's width apart, or as far as its width.
    EXPECT_TRUE(measure({FaceBuilder().eyes(EYE_WIDTH / 10)}).eyes_closed);
    EXPECT_TRUE(measure({FaceBuilder().eye(2, 0.0)}).eyes_closed);
    EXPECT_FALSE(measure({FaceBuilder().eyes(EYE_WIDTH / 2)}).eyes_closed);
}

TEST(FaceMetrics, MouthOpenNeedsBothRatiosAboveTheirThresholds) {
    using vision::face::LIPS_APART_ABOVE;
    using vision::face::MOUTH_OPEN_ABOVE;
    auto open = [](double mouth, double lips) {
        FaceMeasures m;
        m.mouth_ratio = mouth, m.lips_apart = lips;
        return m.mouth_open();
    };
    double wide = std::nextafter(MOUTH_OPEN_ABOVE, 1.0), apart = std::nextafter(LIPS_APART_ABOVE, 1.0);
    EXPECT_TRUE(open(wide, apart));
    EXPECT_FALSE(open(MOUTH_OPEN_ABOVE, apart));
    EXPECT_FALSE(open(wide, LIPS_APART_ABOVE));
    // Drawn: lips a tenth of the face's height apart on a mouth a fifth wide; a mouth shut.
    EXPECT_TRUE(measure({FaceBuilder().mouth(0.1)}).mouth_open);
    EXPECT_FALSE(measure({FaceBuilder().mouth(0.1, 0.4)}).mouth_open);
    EXPECT_FALSE(measure({FaceBuilder().mouth(0.0)}).mouth_open);
}

TEST(FaceMetrics, SmileBelowSadThresholdOnlyIsSad) {
    using vision::face::SAD_BELOW;
    auto sad = [](double smile) {
        FaceMeasures m;
        m.smile_value = smile;
        return m.sad();
    };
    EXPECT_FALSE(sad(SAD_BELOW));
    EXPECT_TRUE(sad(std::nextafter(SAD_BELOW, -1.0)));
    EXPECT_TRUE(measure({FaceBuilder().smile(-0.02)}).sad_face);
    EXPECT_FALSE(measure({FaceBuilder().smile(-0.005)}).sad_face);
    EXPECT_FALSE(measure({FaceBuilder().smile(0.02)}).sad_face);
}

TEST(FaceMetrics, SmileScoreIsTheLargestValueRoundedToFourPlaces) {
    // The smile is measured against the face's height (the frame's 100 pixels, and the
    // millionth of a pixel that guards the division), so 0.012345 falls just under its
    // half-way point.
    EXPECT_DOUBLE_EQ(measure({FaceBuilder().smile(0.012345)}).smile_score, 0.0123);
    EXPECT_DOUBLE_EQ(measure({FaceBuilder().smile(0.01236)}).smile_score, 0.0124);
    EXPECT_DOUBLE_EQ(measure({FaceBuilder().smile(0.01), FaceBuilder().smile(0.03), FaceBuilder().smile(0.02)})
                         .smile_score,
                     0.03);
    // Every value negative: no smile, and only the one past the threshold is sad.
    FaceMetrics frowns = measure({FaceBuilder().smile(-0.005), FaceBuilder().smile(-0.011)});
    EXPECT_DOUBLE_EQ(frowns.smile_score, 0.0);
    EXPECT_FALSE(frowns.sad_face);
}

TEST(FaceMetrics, OneBlinkingFaceOfAGroupClosesTheEyes) {
    FaceMetrics m = measure({FaceBuilder(), FaceBuilder().eye(2, 0.005), FaceBuilder().mouth(0.1)});
    EXPECT_TRUE(m.eyes_closed);
    EXPECT_TRUE(m.mouth_open);
    EXPECT_FALSE(m.sad_face);
}

TEST(FaceMetrics, DistanceIsThreeDimensional) {
    EXPECT_DOUBLE_EQ(AuditService::_dist({0, 0, 0}, {3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(AuditService::_dist({1, 1, 1}, {1, 1, 1}), 0.0);
}

TEST(FaceMetrics, SharpnessIsTheMeanOverFacesThatHaveOne) {
    cv::Mat gray(200, 200, CV_8U, cv::Scalar(90));
    cv::Mat texture = gray(cv::Rect(0, 0, 100, 100));
    cv::randu(texture, 0, 255);
    cv::Mat stripes = gray(cv::Rect(100, 100, 100, 100));
    for (int y = 0; y < 100; y += 4) stripes.row(y).setTo(255);

    // Boxes in pixels: [0, 80) x [0, 80) on noise, [100, 180) on stripes, one on the flat
    // grey (a score below zero) and one 9 pixels wide (too small to measure).
    FaceBuilder noisy = face_spanning(0.0, 0.0, 0.4, 0.4);
    FaceBuilder striped = face_spanning(0.5, 0.5, 0.9, 0.9);
    FaceBuilder flat = face_spanning(0.55, 0.05, 0.95, 0.45);
    FaceBuilder tiny = face_spanning(0.2, 0.2, 0.245, 0.4);
    double noise_score = vision::compute_roi_sharpness(gray, {0, 0, 80, 80});
    double stripe_score = vision::compute_roi_sharpness(gray, {100, 100, 80, 80});
    ASSERT_GT(noise_score, 0.0);
    ASSERT_GT(stripe_score, 0.0);
    ASSERT_LE(vision::compute_roi_sharpness(gray, {110, 10, 80, 80}), 0.0);

    FaceMetrics all = measure({noisy, flat, striped, tiny}, gray);
    EXPECT_DOUBLE_EQ(all.face_sharpness, (noise_score + stripe_score) / 2);
    EXPECT_TRUE(all.has_face);

    FaceMetrics only_tiny = measure({tiny}, gray);
    EXPECT_DOUBLE_EQ(only_tiny.face_sharpness, 0.0);
    EXPECT_TRUE(only_tiny.has_face);
}

}  // namespace
}  // namespace orvane
