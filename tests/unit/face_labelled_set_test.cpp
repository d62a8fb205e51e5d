// The face calls against the labelled faces of real photos (tests/fixtures/faces/labelled_set.tsv):
// how often each rule agrees with the eye, and whether the same face gives the same calls
// cut into frames of three shapes and shrunk to three sizes in its frame.
#include "support/face_fixtures.hpp"
#include "vision/face/face_landmarker.hpp"
#include "vision/face/face_measures.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace orvane::vision::face {
namespace {

struct LabelledFace {
    std::string photo;
    cv::Rect part;       // the part of the photo that holds the face
    bool alone = false;  // nothing outside the part belongs to the face
    std::string eyes, jaw, smiling, frowning;
};

std::vector<LabelledFace> labelled_set() {
    std::ifstream table(orvane::testing::face_fixtures_dir() / "labelled_set.tsv");
    std::vector<LabelledFace> faces;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("photo", 0) == 0) continue;
        std::istringstream fields(line);
        LabelledFace f;
        std::string alone;
        fields >> f.photo >> f.part.x >> f.part.y >> f.part.width >> f.part.height >> alone >> f.eyes >> f.jaw >>
            f.smiling >> f.frowning;
        if (fields.fail()) ADD_FAILURE() << "unreadable line: " << line;
        f.alone = alone == "yes";
        faces.push_back(f);
    }
    return faces;
}

constexpr int THUMBNAIL = 512;

// The frame of `size` (in the photo's pixels) centred on `centre`, shrunk or enlarged to
// a thumbnail; what lies outside the photo, or outside the face's part when it stands
// alone, is black.
cv::Mat frame_around(const cv::Mat& rgb, const LabelledFace& face, cv::Point2d centre, cv::Size2d size) {
    cv::Rect frame(cv::Point(cvRound(centre.x - size.width / 2), cvRound(centre.y - size.height / 2)),
                   cv::Size(cvRound(size.width), cvRound(size.height)));
    cv::Rect allowed = face.alone ? face.part : cv::Rect(0, 0, rgb.cols, rgb.rows);
    cv::Mat canvas(frame.size(), CV_8UC3, cv::Scalar::all(0));
    cv::Rect inside = frame & allowed;
    if (!inside.empty()) rgb(inside).copyTo(canvas(inside - frame.tl()));
    double scale = static_cast<double>(THUMBNAIL) / std::max(frame.width, frame.height);
    cv::Mat thumbnail;
    cv::resize(canvas, thumbnail, {}, scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return thumbnail;
}

// The measures of the face nearest the frame's centre, with its width in the frame.
struct Found {
    FaceMeasures measures;
    double width = 0;  // of the landmarks, in the frame's pixels
};

std::optional<Found> measure_centre_face(FaceLandmarker& landmarker, const cv::Mat& frame) {
    std::optional<Found> nearest;
    double best = 0;
    for (const FaceLandmarks& f : landmarker.detect(frame, FaceSearch::Thorough)) {
        double distance = std::hypot(f[1].x - 0.5, f[1].y - 0.5);
        if (nearest && distance >= best) continue;
        auto [left, right] = std::minmax_element(f.begin(), f.end(), [](auto& a, auto& b) { return a.x < b.x; });
        nearest = Found{measure_face(f, frame.size()), (right->x - left->x) * frame.cols};
        best = distance;
    }
    return nearest;
}

struct Rule {
    const char* name;
    bool stored;  // a call the audit stores, beside the smile's strength it stores instead of a call
    std::string LabelledFace::*label;
    const char* yes;  // the label for which the rule should call true
    std::function<bool(const FaceMeasures&)> call;
    std::function<double(const FaceMeasures&)> measure;
    double threshold;
};

const std::vector<Rule>& rules() {
    static const std::vector<Rule> all{
        {"eyes closed", true, &LabelledFace::eyes, "closed", [](auto& m) { return m.eyes_closed(); },
         [](auto& m) { return std::min(m.eye_ratio_1, m.eye_ratio_2); }, EYE_CLOSED_BELOW},
        {"jaw open", true, &LabelledFace::jaw, "open", [](auto& m) { return m.mouth_open(); },
         [](auto& m) { return m.mouth_ratio; }, MOUTH_OPEN_ABOVE},
        {"smiling", false, &LabelledFace::smiling, "yes", [](auto& m) { return m.smiling(); },
         [](auto& m) { return m.smile_value; }, SMILING_ABOVE},
        {"frowning", true, &LabelledFace::frowning, "yes", [](auto& m) { return m.sad(); },
         [](auto& m) { return m.smile_value; }, SAD_BELOW},
    };
    return all;
}

// Each rule's agreement with the labels must reach this share.
const std::map<std::string, double> LEAST_AGREEMENT{
    {"eyes closed", 0.95}, {"jaw open", 0.97}, {"smiling", 0.7}, {"frowning", 0.97}};

class LabelledSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        landmarker_ = new FaceLandmarker(orvane::testing::face_model_bundle());
        landmarker_->load_full_range(orvane::testing::full_range_detector());
    }
    static void TearDownTestSuite() { delete landmarker_; }

    static cv::Mat photo(const std::string& name) {
        static std::map<std::string, cv::Mat> photos;
        cv::Mat& rgb = photos[name];
        if (rgb.empty()) {
            cv::Mat bgr = cv::imread(orvane::testing::face_photo(name).string(), cv::IMREAD_COLOR);
            if (bgr.empty()) throw std::runtime_error(name + " is missing: run scripts/setup");
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        }
        return rgb;
    }

    static FaceLandmarker* landmarker_;
};
FaceLandmarker* LabelledSet::landmarker_ = nullptr;

cv::Point2d centre_of(const cv::Rect& r) { return {r.x + r.width / 2.0, r.y + r.height / 2.0}; }

TEST_F(LabelledSet, EachRuleAgreesWithTheEye) {
    std::vector<LabelledFace> faces = labelled_set();
    ASSERT_GE(faces.size(), 60u);
    std::map<std::string, std::pair<int, int>> agreed;  // rule: agreeing, labelled
    int smiles_called_open = 0;
    for (const LabelledFace& face : faces) {
        double side = std::max(face.part.width, face.part.height);
        std::optional<Found> found =
            measure_centre_face(*landmarker_, frame_around(photo(face.photo), face, centre_of(face.part), {side, side}));
        ASSERT_TRUE(found) << face.photo << " " << face.part;
        const FaceMeasures& m = found->measures;
        std::printf("%-26s %4d %4d  eyes %.3f %.3f  lips %.4f mouth %.4f smile %.4f  %s %s %s %s\n", face.photo.c_str(),
                    face.part.x, face.part.y, m.eye_ratio_1, m.eye_ratio_2, m.lips_apart, m.mouth_ratio, m.smile_value,
                    face.eyes.c_str(), face.jaw.c_str(), face.smiling.c_str(), face.frowning.c_str());
        for (const Rule& rule : rules()) {
            const std::string& label = face.*rule.label;
            if (label == "-") continue;
            bool agrees = rule.call(m) == (label == rule.yes);
            auto& [agreeing, labelled] = agreed[rule.name];
            agreeing += agrees, ++labelled;
            if (!agrees) std::printf("  disagrees on %s: %.4f against %.4f\n", rule.name, rule.measure(m), rule.threshold);
        }
        if (face.smiling == "yes" && face.jaw == "closed" && m.mouth_open()) ++smiles_called_open;
    }
    for (const auto& [rule, counts] : agreed) {
        double share = static_cast<double>(counts.first) / counts.second;
        std::printf("%-12s agrees on %d of %d labelled faces (%.1f %%)\n", rule.c_str(), counts.first, counts.second,
                    100 * share);
        RecordProperty(rule, std::to_string(counts.first) + "/" + std::to_string(counts.second));
        EXPECT_GE(share, LEAST_AGREEMENT.at(rule)) << rule;
    }
    EXPECT_EQ(smiles_called_open, 0) << "smiles with the jaw closed called an open mouth";
}

TEST_F(LabelledSet, TheSameFaceGivesTheSameCallsInEveryFrameAndSize) {
    struct Frame {
        std::string name;
        std::function<cv::Size2d(double side, double face_width)> size;  // in the photo's pixels
    };
    // Three shapes around the face's square, then the square with the face shrunk to
    // three widths in the thumbnail.
    const std::vector<Frame> frames{
        {"3:2", [](double side, double) { return cv::Size2d(side * 1.5, side); }},
        {"2:3", [](double side, double) { return cv::Size2d(side, side * 1.5); }},
        {"1:1", [](double side, double) { return cv::Size2d(side, side); }},
        {"face 240 px", [](double, double w) { return cv::Size2d(w * THUMBNAIL / 240, w * THUMBNAIL / 240); }},
        {"face 140 px", [](double, double w) { return cv::Size2d(w * THUMBNAIL / 140, w * THUMBNAIL / 140); }},
        {"face 90 px", [](double, double w) { return cv::Size2d(w * THUMBNAIL / 90, w * THUMBNAIL / 90); }},
    };
    // The landmarks of one face move a little from frame to frame, so a measure close to
    // its threshold can fall either side: almost every frame keeps every stored call, no
    // frame turns a smile with the jaw closed into an open mouth, and the smile's value
    // of almost every frame stays within a small share of the face's height.
    constexpr double LEAST_KEPT = 0.97;
    constexpr double SMILE_SPREAD = 0.012;
    int framed = 0, kept = 0, smiles_kept = 0, smiles_called_open = 0;
    double widest_smile_change = 0;
    for (const LabelledFace& face : labelled_set()) {
        cv::Point2d centre = centre_of(face.part);
        double side = std::max(face.part.width, face.part.height);
        std::optional<Found> square =
            measure_centre_face(*landmarker_, frame_around(photo(face.photo), face, centre, {side, side}));
        ASSERT_TRUE(square) << face.photo << " " << face.part;
        double face_width = square->width * side / THUMBNAIL;  // in the photo's pixels
        for (const Frame& f : frames) {
            std::string where = face.photo + " " + std::to_string(face.part.x) + "," + std::to_string(face.part.y) +
                                " in " + f.name;
            std::optional<Found> found = measure_centre_face(
                *landmarker_, frame_around(photo(face.photo), face, centre, f.size(side, face_width)));
            ASSERT_TRUE(found) << where;
            ++framed;
            bool same = true;
            double smile_change = std::abs(found->measures.smile_value - square->measures.smile_value);
            widest_smile_change = std::max(widest_smile_change, smile_change);
            smiles_kept += smile_change <= SMILE_SPREAD;
            for (const Rule& rule : rules()) {
                if (!rule.stored || rule.call(found->measures) == rule.call(square->measures)) continue;
                same = false;
                std::printf("%s: %s %.4f against %.4f in the square\n", where.c_str(), rule.name,
                            rule.measure(found->measures), rule.measure(square->measures));
            }
            kept += same;
            if (face.smiling == "yes" && face.jaw == "closed" && found->measures.mouth_open()) {
                ++smiles_called_open;
                ADD_FAILURE() << where << ": a smile called an open mouth, " << found->measures.mouth_ratio;
            }
        }
    }
    std::printf("%d of %d frames keep every stored call of the face's square (%.1f %%); the smile value moves by "
                "%.4f at most, and by %.3f or less in %d\n", kept, framed, 100.0 * kept / framed, widest_smile_change,
                SMILE_SPREAD, smiles_kept);
    EXPECT_GE(kept, LEAST_KEPT * framed);
    EXPECT_GE(smiles_kept, LEAST_KEPT * framed);
    EXPECT_EQ(smiles_called_open, 0);
}

}  // namespace
}  // namespace orvane::vision::face
