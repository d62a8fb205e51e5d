// The two face searches on real photos, measured as the audit measures them (on their
// 512-pixel thumbnails): the standard one (the short-range detector, up to five faces)
// and the thorough one (the full-range detector beside it, up to twenty).
#include "services/analysis/audit_service.hpp"
#include "services/analysis/photo_audit.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/face_fixtures.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Runs both face searches on thumbnails of the fixture photos and on pictures composed from them,
// and checks boxes, counts and the calls for single faces. One AuditService, built on first use
// from the fixture models, is shared, except where the full-range model is missing or damaged:
// there a new service is built for each case. The detector test reaches through the service to its
// landmarker and calls each detector directly, while the others go through analyze_face_metrics or
// audit_single_photo. Composed pictures are written to the temporary directory under fixed names
// and handed over by path or as a thumbnail.
FaceModelSettings packaged_models() {
    FaceModelSettings settings;
    settings.packaged_model = orvane::testing::face_model_bundle();
    settings.packaged_full_range = orvane::testing::full_range_detector();
    settings.local_model = fs::temp_directory_path() / "unused" / "models" / "face_landmarker.task";
    return settings;
}

AuditService& service() {
    static AuditService shared(packaged_models());
    return shared;
}

// The image service is built once, on the first call. Its folder has a fixed name and is not
// removed here, so it may already hold files from earlier runs.
fs::path thumbnail(const fs::path& photo) {
    static const ImageService images(fs::temp_directory_path() / "orvane-face-search-thumbnails");
    return images.get_thumbnail(photo, 512);
}

// Each detector's boxes against those of MediaPipe's own face-detection runtime on the
// same thumbnails (tests/fixtures/faces/REFERENCE.md), corner by corner, in pixels.
TEST(FaceSearch, BothDetectorsDrawTheReferenceRuntimesBoxes) {
    using vision::face::Detection;
    // Kept in a named local because the loop below walks references into it.
    const json::Value reference =
        json::parse(json::read_file(orvane::testing::face_fixtures_dir() / "reference_detections.json"));
    vision::face::FaceLandmarker& landmarker = *service().mp_face_mesh;
    double largest = 0;
    std::size_t boxes = 0;
    for (const auto& [name, expected] : reference.at("images").as_object()) {
        cv::Mat bgr = cv::imread(thumbnail(orvane::testing::face_photo(std::string(name))).string()), rgb;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        // Checked before any box: if decoding or scaling gave other pixels than the reference saw,
        // a box could differ through no fault of the detector. The means are taken after the swap
        // to RGB, the order in which the reference lists them.
        cv::Scalar mean = cv::mean(rgb);
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(mean[c], expected.at("mean_rgb").at(c).to_number<double>(), 1e-3)
                << name << ": the thumbnail's pixels are not those the reference saw";
        }
        // Only the type changes; the values stay on the scale of 0 to 255.
        rgb.convertTo(rgb, CV_32F);
        for (const char* model : {"short", "full"}) {
            std::vector<Detection> ours = std::string(model) == "short" ? landmarker.detect_faces(rgb)
                                                                        : landmarker.detect_full_range(rgb);
            const json::Array& theirs = expected.at(model).as_array();
            // Equal counts also guarantee that ours is not empty whenever the loop below runs, so
            // the nearest box can be dereferenced.
            ASSERT_EQ(ours.size(), theirs.size()) << name << " " << model;
            for (const json::Value& face : theirs) {
                double cx = face.at("box").at(0).to_number<double>(), cy = face.at("box").at(1).to_number<double>();
                double w = face.at("box").at(2).to_number<double>(), h = face.at("box").at(3).to_number<double>();
                // The reference stores centre and size, ours stores edges. Centre (0.5, 0.4) with
                // size 0.2 x 0.1 becomes 0.4, 0.35, 0.6, 0.45, in the same order as the array it
                // is compared with.
                double corners[] = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
                // The reference lists its faces in an order of its own: match by the nearest centre.
                auto nearest = std::min_element(ours.begin(), ours.end(), [&](const Detection& a, const Detection& b) {
                    return std::hypot((a.xmin + a.xmax) / 2 - cx, (a.ymin + a.ymax) / 2 - cy) <
                           std::hypot((b.xmin + b.xmax) / 2 - cx, (b.ymin + b.ymax) / 2 - cy);
                });
                double mine[] = {nearest->xmin, nearest->ymin, nearest->xmax, nearest->ymax};
                for (int k = 0; k < 4; ++k) {
                    // Odd places hold y and scale by the height, even ones hold x and scale by the
                    // width. At 512 pixels, an error of 0.001 is about half a pixel.
                    double pixels = std::abs(mine[k] - corners[k]) * (k % 2 ? bgr.rows : bgr.cols);
                    EXPECT_LT(pixels, 1.0) << name << " " << model;
                    largest = std::max(largest, pixels);
                }
                ++boxes;
            }
        }
    }
    RecordProperty("boxes", std::to_string(boxes));
    RecordProperty("largest_corner_error_px", std::to_string(largest));
    // The total over both detectors is fixed, because a reference file with photos or boxes left
    // out would otherwise pass with fewer comparisons.
    EXPECT_EQ(boxes, 39u);
}

TEST(FaceSearch, GroupPhotosCountTheirFacesInBothSearches) {
    ASSERT_NE(service().mp_face_mesh, nullptr);
    // Without the full-range detector the thorough search would still run, on the short-range one,
    // and the counts below would be testing something else.
    ASSERT_TRUE(service().mp_face_mesh->has_full_range());
    struct Case {
        const char* photo;
        int people;
        std::size_t standard;
        std::size_t thorough;
    };
    // The number of people is only an upper bound, and the two counts after it are exact. In
    // sample2, for instance, both searches find one face among three people.
    const Case cases[] = {
        {"sample1.jpg", 3, 2, 3}, {"sample2.jpg", 3, 1, 1}, {"sample3.jpg", 3, 2, 3},
        {"sample4.jpg", 4, 1, 4}, {"sample5.jpg", 5, 1, 5}, {"sample6.jpg", 4, 4, 4},
    };
    std::size_t standard_total = 0, thorough_total = 0;
    for (const Case& c : cases) {
        // Both searches read the same thumbnail, which is what allows their faces to be compared
        // for exact equality.
        fs::path small = thumbnail(orvane::testing::face_photo(c.photo));
        FaceMetrics standard = service().analyze_face_metrics(small, FaceSearch::Standard);
        FaceMetrics thorough = service().analyze_face_metrics(small, FaceSearch::Thorough);
        EXPECT_EQ(standard.faces.size(), c.standard) << c.photo;
        EXPECT_EQ(thorough.faces.size(), c.thorough) << c.photo;
        EXPECT_LE(thorough.faces.size(), static_cast<std::size_t>(c.people)) << c.photo << ": a face counted twice";
        // The thorough search keeps the standard one's faces, first and unchanged.
        ASSERT_GE(thorough.faces.size(), standard.faces.size()) << c.photo;
        for (std::size_t f = 0; f < standard.faces.size(); ++f) {
            EXPECT_EQ(thorough.faces[f], standard.faces[f]) << c.photo << " face " << f;
        }
        standard_total += standard.faces.size();
        thorough_total += thorough.faces.size();
    }
    RecordProperty("standard_faces", std::to_string(standard_total));
    RecordProperty("thorough_faces", std::to_string(thorough_total));
    // The sum of the standard column: 2 + 1 + 2 + 1 + 1 + 4.
    EXPECT_EQ(standard_total, 11u);
    // Four of these faces the landmark model reads only from the full-range detector's box
    // beside a short-range box it rejects.
    EXPECT_EQ(thorough_total, 20u);
}

TEST(FaceSearch, SmallFacesOfALargePhotoAreReadFromALargerDecode) {
    // A group shot from far: sample5's five people in a 24-megapixel frame, their faces
    // 20 to 40 pixels wide in its thumbnail.
    cv::Mat group = cv::imread(orvane::testing::face_photo("sample5.jpg").string(), cv::IMREAD_COLOR), wide;
    cv::resize(group, wide, {}, 1.5, 1.5, cv::INTER_CUBIC);
    cv::Mat frame(4000, 6000, CV_8UC3, cv::Scalar(90, 100, 110));
    // The target is a view into the frame, so the copy lands in the frame itself. The rectangle
    // has to fit inside it, which limits the enlarged group to 4500 x 3000 pixels.
    wide.copyTo(frame(cv::Rect(1500, 1000, wide.cols, wide.rows)));
    fs::path photo = fs::temp_directory_path() / "orvane-distant-group.jpg";
    cv::imwrite(photo.string(), frame, {cv::IMWRITE_JPEG_QUALITY, 90});
    cv::Mat small = cv::imread(thumbnail(photo).string(), cv::IMREAD_COLOR);

    // Given decoded pixels instead of a path, this call has only the thumbnail to work from. The
    // audit below starts from the photo's file and can decode it larger.
    FaceMetrics thumbnail_only = service().analyze_face_metrics(small, FaceSearch::Thorough);
    PhotoAudit audited = audit_single_photo(photo, FaceSearch::Thorough);
    std::printf("faces: %zu in the thumbnail alone, %zu with the larger decode\n", thumbnail_only.faces.size(),
                audited.faces.size());
    // With no face at all, the width check below would pass without checking anything.
    ASSERT_GE(thumbnail_only.faces.size(), 1u);
    // The box holds fractions of the image: left, top, width, height. The width is turned into
    // thumbnail pixels for the limit of 48.
    for (const FaceCalls& face : thumbnail_only.faces) EXPECT_LT(face.box[2] * small.cols, 48) << "a small face";
    EXPECT_GT(audited.faces.size(), thumbnail_only.faces.size());
    EXPECT_LE(audited.faces.size(), 5u) << "a face counted twice";
    for (const FaceCalls& face : audited.faces) {
        // The group was pasted from 1500 / 6000 = 0.25 of the width, so 0.24 leaves a box a margin
        // of 0.01 on the left.
        EXPECT_GT(face.box[0], 0.24) << "inside the group";
        EXPECT_LT(face.box[0] + face.box[2], 0.76) << "inside the group";
    }
}

TEST(FaceSearch, AFaceFillingPortraitIsFoundByBoth) {
    cv::Mat photo = cv::imread(orvane::testing::face_photo("astronaut.jpg").string(), cv::IMREAD_COLOR);
    fs::path portrait = fs::temp_directory_path() / "orvane-face-filling-portrait.png";
    // The crop is 125 x 150 pixels, and PNG stores it without loss. Its path goes straight to the
    // analysis, without a thumbnail, and a width above 0.7 means more than 87.5 pixels.
    cv::imwrite(portrait.string(), photo(cv::Rect(165, 55, 125, 150)));
    for (FaceSearch search : {FaceSearch::Standard, FaceSearch::Thorough}) {
        FaceMetrics found = service().analyze_face_metrics(portrait, search);
        ASSERT_EQ(found.faces.size(), 1u) << static_cast<int>(search);
        EXPECT_GT(found.faces[0].box[2], 0.7) << "the face fills the frame";
        EXPECT_FALSE(found.eyes_closed);
    }
}

TEST(FaceSearch, AClosedEyeOnAnyFaceClosesThePhotosEyes) {
    // sample2's one face with shut eyes, beside faces with open eyes.
    cv::Mat blinking = cv::imread(thumbnail(orvane::testing::face_photo("sample2.jpg")).string());
    cv::Mat open = cv::imread(thumbnail(orvane::testing::face_photo("sample6.jpg")).string());
    // As wide as both photos together and as high as the taller one; the space under the shorter
    // one stays black.
    cv::Mat group(std::max(blinking.rows, open.rows), blinking.cols + open.cols, CV_8UC3, cv::Scalar::all(0));
    open.copyTo(group(cv::Rect(0, 0, open.cols, open.rows)));
    blinking.copyTo(group(cv::Rect(open.cols, 0, blinking.cols, blinking.rows)));
    fs::path path = fs::temp_directory_path() / "orvane-one-blinks.png";
    cv::imwrite(path.string(), group);
    FaceMetrics found = service().analyze_face_metrics(path, FaceSearch::Thorough);
    // At least two faces are needed to show that a single closed one decides for the whole photo.
    ASSERT_GE(found.faces.size(), 2u);
    int closed = 0;
    for (const FaceCalls& face : found.faces) closed += face.eyes_closed;
    // Exactly one, so the open faces beside it keep their own call although the photo's call is
    // closed.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(found.eyes_closed);
}

TEST(FaceSearch, WithoutTheFullRangeDetectorTheThoroughSearchUsesTheShortRangeOne) {
    fs::path damaged = fs::temp_directory_path() / "orvane-damaged-full-range.tflite";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a service tries to load it.
    std::ofstream(damaged) << "not a model";
    struct Case {
        const char* name;
        fs::path model;
    };
    for (const Case& c : {Case{"missing", fs::temp_directory_path() / "orvane-no-such-model.tflite"},
                          Case{"damaged", damaged}}) {
        FaceModelSettings settings = packaged_models();
        settings.packaged_full_range = c.model;
        ::testing::internal::CaptureStdout();
        // The message is printed while the service is being built, so the capture encloses the
        // constructor alone and ends before the checks.
        AuditService without(settings);
        std::string log = ::testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // log begins with the message.
        EXPECT_EQ(log.rfind("Thorough face search without the full-range detector: ", 0), 0u) << c.name << log;
        EXPECT_NE(log.find(c.model.string()), std::string::npos) << c.name << log;
        ASSERT_NE(without.mp_face_mesh, nullptr) << c.name;
        EXPECT_FALSE(without.mp_face_mesh->has_full_range());
        fs::path grid = fs::temp_directory_path() / "orvane-six-faces.png";
        cv::imwrite(grid.string(), orvane::testing::face_grid());
        EXPECT_EQ(without.analyze_face_metrics(grid, FaceSearch::Standard).faces.size(), 5u) << c.name;
        // The grid holds six faces. The thorough search still returns all of them where the
        // standard one stops at five, so the higher limit comes with the search and not with the
        // full-range detector.
        EXPECT_EQ(without.analyze_face_metrics(grid, FaceSearch::Thorough).faces.size(), 6u) << c.name;
    }
}

}  // namespace
}  // namespace orvane
