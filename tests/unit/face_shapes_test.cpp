// The face calls on the labelled faces of real photos (tests/fixtures/faces/labelled_faces.tsv),
// each cut into frames of five shapes around it: every shape gives the face its labels, and
// the 3:2 landscape frame keeps the measures the rules gave it on landmark fractions.
#include "support/face_fixtures.hpp"
#include "vision/face/face_landmarker.hpp"
#include "vision/face/face_measures.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <sstream>

namespace orvane::vision::face {
namespace {

struct LabelledFace {
    std::string photo;
    cv::Point centre;
    int side = 0;
    std::string eyes, mouth, sad;
    FaceMeasures landscape;
};

std::vector<LabelledFace> labelled_faces() {
    std::ifstream table(orvane::testing::face_fixtures_dir() / "labelled_faces.tsv");
    std::vector<LabelledFace> faces;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("photo", 0) == 0) continue;
        std::istringstream fields(line);
        LabelledFace f;
        FaceMeasures& m = f.landscape;
        fields >> f.photo >> f.centre.x >> f.centre.y >> f.side >> f.eyes >> f.mouth >> f.sad >> m.eye_ratio_1 >>
            m.eye_ratio_2 >> m.mouth_ratio >> m.smile_value;
        if (fields.fail()) ADD_FAILURE() << "unreadable line: " << line;
        faces.push_back(f);
    }
    return faces;
}

struct Shape {
    const char* name;
    int across, down;  // the frame's width and height, as a ratio
};
constexpr Shape SHAPES[] = {{"3:2", 3, 2}, {"4:3", 4, 3}, {"1:1", 1, 1}, {"3:4", 3, 4}, {"2:3", 2, 3}};
constexpr int LONGER_SIDE = 510;  // a thumbnail's size that 3:2 divides exactly

// The face's frame of `shape`: the longer side is the labelled square's, moved inside the
// photo where it would cross an edge, and scaled to LONGER_SIDE as a thumbnail is.
// `centre` becomes the face's centre in the frame.
cv::Mat frame_of(const cv::Mat& rgb, const LabelledFace& face, const Shape& shape, cv::Point2d& centre) {
    int longer = std::max(shape.across, shape.down);
    cv::Size size(face.side * shape.across / longer, face.side * shape.down / longer);
    cv::Point corner(std::clamp(face.centre.x - size.width / 2, 0, rgb.cols - size.width),
                     std::clamp(face.centre.y - size.height / 2, 0, rgb.rows - size.height));
    cv::Size scaled(LONGER_SIDE * shape.across / longer, LONGER_SIDE * shape.down / longer);
    double scale = static_cast<double>(scaled.width) / size.width;
    centre = cv::Point2d(face.centre - corner) * scale;
    cv::Mat frame;
    cv::resize(rgb(cv::Rect(corner, size)), frame, scaled, 0, 0, cv::INTER_AREA);
    return frame;
}

// The landmarks of the face nearest `centre` (by its nose tip).
const FaceLandmarks* nearest_face(const std::vector<FaceLandmarks>& faces, cv::Size frame, cv::Point2d centre) {
    const FaceLandmarks* nearest = nullptr;
    double best = 0;
    for (const FaceLandmarks& f : faces) {
        double distance = std::hypot(f[1].x * frame.width - centre.x, f[1].y * frame.height - centre.y);
        if (!nearest || distance < best) nearest = &f, best = distance;
    }
    return nearest;
}

TEST(FaceShapes, EveryShapeGivesTheLabelledCallsAnd3To2KeepsItsMeasures) {
    FaceLandmarker landmarker(orvane::testing::face_model_bundle());
    std::vector<LabelledFace> faces = labelled_faces();
    ASSERT_EQ(faces.size(), 11u);
    for (const LabelledFace& face : faces) {
        cv::Mat bgr = cv::imread(orvane::testing::face_photo(face.photo).string(), cv::IMREAD_COLOR), rgb;
        ASSERT_FALSE(bgr.empty()) << face.photo << " is missing: run scripts/setup";
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        for (const Shape& shape : SHAPES) {
            std::string where = face.photo + " at " + std::to_string(face.centre.x) + "," +
                                std::to_string(face.centre.y) + " in " + shape.name;
            cv::Point2d centre;
            cv::Mat frame = frame_of(rgb, face, shape, centre);
            std::vector<FaceLandmarks> found = landmarker.detect(frame);
            const FaceLandmarks* landmarks = nearest_face(found, frame.size(), centre);
            ASSERT_NE(landmarks, nullptr) << where;
            FaceMeasures m = measure_face(*landmarks, frame.size());
            EXPECT_EQ(m.eyes_closed(), face.eyes == "closed") << where << ": eyes " << m.eye_ratio_1 << ", "
                                                               << m.eye_ratio_2;
            if (face.mouth != "-") {
                EXPECT_EQ(m.mouth_open(), face.mouth == "open") << where << ": mouth " << m.mouth_ratio;
            }
            EXPECT_EQ(m.sad(), face.sad == "yes") << where << ": smile " << m.smile_value;
            if (std::string(shape.name) == "3:2") {
                EXPECT_NEAR(m.eye_ratio_1, face.landscape.eye_ratio_1, 1e-6) << where;
                EXPECT_NEAR(m.eye_ratio_2, face.landscape.eye_ratio_2, 1e-6) << where;
                EXPECT_NEAR(m.mouth_ratio, face.landscape.mouth_ratio, 1e-6) << where;
                EXPECT_NEAR(m.smile_value, face.landscape.smile_value, 1e-6) << where;
            }
        }
    }
}

// The rules in the units a 3:2 landscape frame gives the fractions, and the same pixels in
// frames of other shapes and sizes: the measures depend on the face's pixels alone.
TEST(FaceShapes, TheSameFacePixelsGiveTheSameMeasuresInAnyFrame) {
    // A face drawn in pixels: eye corners 40 px apart, lids 8 px apart, a mouth 50 px
    // wide and 6 px open, the lip centre 3 px below the corners.
    auto face_in = [](cv::Size frame, cv::Point2d at) {
        FaceLandmarks face(FACE_POINTS);
        auto put = [&](int index, double x, double y) {
            face[index] = {(at.x + x) / frame.width, (at.y + y) / frame.height, 0};
        };
        for (int eye = 0; eye < 2; ++eye) {
            const int lids[2][4] = {{160, 144, 158, 153}, {385, 380, 387, 373}};
            const int corners[2][2] = {{33, 133}, {362, 263}};
            double x = eye * 60.0;
            put(corners[eye][0], x, 0);
            put(corners[eye][1], x + 40, 0);
            for (int k = 0; k < 4; k += 2) put(lids[eye][k], x + 10 + 5 * k, -4), put(lids[eye][k + 1], x + 10 + 5 * k, 4);
        }
        put(61, 25, 60), put(291, 75, 60), put(13, 50, 61), put(14, 50, 67), put(0, 50, 63), put(17, 50, 63);
        return face;
    };
    FaceMeasures landscape = measure_face(face_in({600, 400}, {250, 150}), {600, 400});
    EXPECT_NEAR(landscape.eye_ratio_1, 1.5 * 8 / 40.0, 1e-5);
    EXPECT_FALSE(landscape.eyes_closed());
    const cv::Size frames[] = {{400, 600}, {600, 600}, {600, 450}, {450, 600}};
    for (cv::Size frame : frames) {
        FaceMeasures m = measure_face(face_in(frame, {100, 200}), frame);
        EXPECT_NEAR(m.eye_ratio_1, landscape.eye_ratio_1, 1e-9) << frame;
        EXPECT_NEAR(m.eye_ratio_2, landscape.eye_ratio_2, 1e-9) << frame;
        EXPECT_NEAR(m.mouth_ratio, landscape.mouth_ratio, 1e-9) << frame;
        EXPECT_NEAR(m.smile_value, landscape.smile_value, 1e-12) << frame;
    }
    // On the fractions of a 3:2 landscape frame the rules see what they always saw.
    FaceLandmarks fractions = face_in({600, 400}, {250, 150});
    EXPECT_DOUBLE_EQ(measure_face(fractions).mouth_ratio, landscape.mouth_ratio);
    EXPECT_NEAR(landscape.smile_value, 3.0 / 400, 1e-15);
}

}  // namespace
}  // namespace orvane::vision::face
