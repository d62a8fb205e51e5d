// The ingest over the real application: the naming preview, an ingest whose project
// fills while it copies (photos, thumbnails, capture times, audits), its refusals, resuming
// an ingest that ended early, and deleting the card only after everything is verified.
#include "config.hpp"
#include "services/ingest/ingest_job.hpp"
#include "services/project/document_events.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_service.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/event_reader.hpp"
#include "support/exiftool.hpp"
#include "support/thumbnail_checks.hpp"
#include "support/scratch_card.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::files_below;
using testing::shot_tags;

class IngestApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        card = testing::make_folder("card");
        primary = testing::make_folder("primary");
        backup = testing::make_folder("backup");
        fs::path dcim = card / "DCIM" / "100CANON";
        testing::write_tagged_jpeg(dcim / "IMG_0001.JPG", 1, shot_tags("2024:06:02 11:00:00", "", "EOS R6"));
        testing::write_tagged_dng(dcim / "IMG_0001.DNG", 2, shot_tags("2024:06:02 11:00:00", "", "EOS R6"));
        testing::write_tagged_jpeg(dcim / "IMG_0002.JPG", 3, shot_tags("2024:06:02 10:00:00", "", "EOS R6"));
    }

    json::Object body(bool with_backup = true) {
        return json::Object{{"sources", json::Array{card.string()}},
                            {"primary", primary.string()},
                            {"backup", with_backup ? backup.string() : ""},
                            {"folder_template", "{YYYY-MM-DD} {job}"},
                            {"name_template", "{camera}-{seq:3}"},
                            {"job_code", "Smith"}};
    }

    json::Object status() { return server->get("/api/ingest/status").json().as_object(); }

    // The status once the copies have ended and the project has taken in what landed.
    json::Object finished() {
        for (int poll = 0; poll < 1200; ++poll) {
            json::Object answer = status();
            std::string state(answer.at("ingest").as_string());
            const json::Value* culling = answer.if_contains("culling");
            bool taking_in = culling && *culling == "running";
            if (state != "running" && state != "planning" && state != "cancelling" && !taking_in) return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the ingest never ended";
        return {};
    }

    std::unique_ptr<testing::TestServer> server;
    fs::path card, primary, backup;
};

TEST_F(IngestApi, PreviewNamesTheFirstShotInCaptureOrder) {
    testing::Answer answer = server->post("/api/ingest/preview", body());
    ASSERT_EQ(answer.status, 200) << answer.body;
    json::Object preview = answer.json().as_object();
    EXPECT_EQ(preview.at("shots"), 2);
    EXPECT_EQ(preview.at("files"), 3);
    json::Array first = preview.at("first").as_array();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].at("target"), "2024-06-02 Smith/EOS R6-001.JPG");
    EXPECT_EQ(preview.at("destinations").as_array().at(1).at("files"), 3);
}

TEST_F(IngestApi, TheProjectOnThePrimaryFillsWithVerifiedPhotos) {
    testing::Answer started = server->post("/api/ingest/start", body());
    ASSERT_EQ(started.status, 200) << started.body;
    json::Object done = finished();
    ASSERT_EQ(done.at("ingest"), "done") << json::to_compact_text(done);
    EXPECT_EQ(done.at("project_dir").as_string(), primary.string());
    for (const json::Value& destination : done.at("destinations").as_array()) {
        EXPECT_EQ(destination.at("files_done"), 3);
        EXPECT_EQ(destination.at("files_done"), destination.at("files_total"));
        EXPECT_EQ(destination.at("bytes_done"), destination.at("bytes_total"));
    }
    const std::vector<std::string> copies = {"2024-06-02 Smith/EOS R6-001.JPG", "2024-06-02 Smith/EOS R6-002.DNG",
                                             "2024-06-02 Smith/EOS R6-002.JPG"};
    EXPECT_EQ(files_below(backup), copies);

    json::Value document = ProjectService().load_project(primary.string()).document;
    const json::Object& photos = document.at("photos").as_object();
    ImageService images(config::paths().default_cache_dir);
    for (const std::string& copy : copies) {
        ASSERT_TRUE(photos.contains(copy)) << copy;
        EXPECT_TRUE(photos.at(copy).at("metrics").as_object().contains("has_face")) << copy << " was not audited";
        EXPECT_TRUE(fs::exists(images._get_cache_path(primary / copy, GRID_THUMBNAIL_SIZE))) << copy << " has no thumbnail";
    }
    // A second start of the same card finds nothing new.
    ASSERT_EQ(server->post("/api/ingest/start", body()).status, 200);
    json::Object again = finished();
    EXPECT_EQ(again.at("known"), 3);
    EXPECT_EQ(again.at("card_files"), 3);
    EXPECT_EQ(again.at("destinations").as_array().at(0).at("files_done"), 0);
}

// A window open on the project follows it as it fills: every copy is told as it joins
// (capture order: the 10:00 shot before the 11:00 pair) and again with its audit, each
// change made over the one told before it, so the window never needs to read it anew.
TEST_F(IngestApi, AWindowOnTheProjectIsToldOfEachPhotoAsItJoins) {
    fs::path document = ProjectService()._get_project_file(primary.string());
    DocumentWatch watch(document);
    ASSERT_EQ(server->post("/api/ingest/start", body(false)).status, 200);
    ASSERT_EQ(finished().at("ingest"), "done");

    std::map<std::string, std::size_t> joined_in;  // copy -> the change that first told it
    std::set<std::string> audited;
    std::string told;
    std::size_t count = 0;
    while (std::optional<DocumentChange> change = watch.next(std::chrono::milliseconds(0))) {
        if (!change->photos) continue;
        if (!told.empty()) {
            EXPECT_EQ(change->previous, told) << "a change the window cannot place";
        }
        told = change->revision;
        for (const auto& [path, record] : *change->photos) {
            joined_in.emplace(path, count);
            if (record.at("metrics").as_object().contains("has_face")) audited.insert(path);
        }
        ++count;
    }
    const std::vector<std::string> copies = {"2024-06-02 Smith/EOS R6-001.JPG", "2024-06-02 Smith/EOS R6-002.DNG",
                                             "2024-06-02 Smith/EOS R6-002.JPG"};
    for (const std::string& copy : copies) {
        EXPECT_TRUE(joined_in.contains(copy)) << copy << " was never told";
        EXPECT_TRUE(audited.contains(copy)) << copy << "'s audit was never told";
    }
    EXPECT_LE(joined_in[copies[0]], joined_in[copies[1]]);
    EXPECT_LE(joined_in[copies[0]], joined_in[copies[2]]);
    EXPECT_EQ(told, document_revision(document).value_or("")) << "the last change told is not the stored document";
}

// The cards found, followed by the import dialog: the stream opens with the listing, and
// only a few streams may hold a server thread at once.
TEST_F(IngestApi, TheCardsFoundAreFollowedByAFewStreams) {
    json::Value listed = server->get("/api/ingest/sources").json().at("sources");
    std::vector<std::unique_ptr<testing::EventReader>> dialogs;
    for (int open = 0; open < 4; ++open) {
        dialogs.push_back(std::make_unique<testing::EventReader>(server->port(), "/api/ingest/sources/events"));
        EXPECT_EQ(dialogs.back()->next("sources").at("sources"), listed);
    }
    testing::Answer refused = server->get("/api/ingest/sources/events");
    EXPECT_EQ(refused.status, 503) << refused.body;
}

// The caption asked for goes into each copy's sidecar in both destinations, as other
// programs read it; a RAW+JPEG pair shares one sidecar without doubled keywords, and the
// photo files stay exactly as they were on the card.
TEST_F(IngestApi, TheCaptionIsWrittenIntoEachCopysSidecar) {
    json::Object request = body();
    request["caption"] = json::Object{{"creator", "Ana Smith"},
                                      {"copyright", "© 2024 Ana Smith"},
                                      {"credit", "Smith Studio"},
                                      {"city", "Porto"},
                                      {"keywords", json::Array{"wedding", "Smith"}}};
    testing::Answer started = server->post("/api/ingest/start", request);
    ASSERT_EQ(started.status, 200) << started.body;
    ASSERT_EQ(finished().at("ingest"), "done");
    const std::map<std::string, std::string> shots = {{"EOS R6-001", "IMG_0002.JPG"}, {"EOS R6-002", "IMG_0001.JPG"}};
    for (const fs::path& destination : {primary, backup}) {
        for (const auto& [base, original] : shots) {
            fs::path folder = destination / "2024-06-02 Smith";
            json::Object tags = testing::exiftool_tags(folder / (base + ".xmp"));
            EXPECT_EQ(tags["XMP-dc:Creator"], (json::Array{"Ana Smith"})) << json::to_compact_text(tags);
            EXPECT_EQ(tags["XMP-dc:Rights"], "© 2024 Ana Smith");
            EXPECT_EQ(tags["XMP-photoshop:Credit"], "Smith Studio");
            EXPECT_EQ(tags["XMP-photoshop:City"], "Porto");
            EXPECT_EQ(tags["XMP-dc:Subject"], (json::Array{"wedding", "Smith"}));
            EXPECT_EQ(testing::read_bytes(folder / (base + ".JPG")),
                      testing::read_bytes(card / "DCIM" / "100CANON" / original))
                << "the photo file was changed";
        }
    }
    request["caption"] = json::Object{{"keywords", "wedding"}};
    testing::Answer refused = server->post("/api/ingest/start", request);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("caption.keywords"), std::string::npos) << refused.body;
}

TEST_F(IngestApi, RefusalsNameTheirCause) {
    json::Object missing = body();
    missing["sources"] = json::Array{(card / "gone").string()};
    EXPECT_EQ(server->post("/api/ingest/start", missing).status, 404);
    json::Object bad = body();
    bad["name_template"] = "{shutter}";
    testing::Answer refused = server->post("/api/ingest/start", bad);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("{shutter}"), std::string::npos) << refused.body;
    json::Object same = body();
    same["backup"] = primary.string();
    EXPECT_EQ(server->post("/api/ingest/start", same).status, 400);
    json::Object not_a_list = body();
    not_a_list["sources"] = card.string();
    EXPECT_EQ(server->post("/api/ingest/start", not_a_list).status, 400);
    EXPECT_EQ(status().at("ingest"), "idle");
    EXPECT_TRUE(files_below(primary).empty());
}

// An ingest whose run ended without finishing (killed, or the card pulled) leaves its
// start record; the status says what was verified and a resume copies the rest.
TEST_F(IngestApi, AnIngestThatNeverEndedIsOfferedAndResumed) {
    ASSERT_EQ(server->post("/api/ingest/start", body(false)).status, 200);
    ASSERT_EQ(finished().at("ingest"), "done");
    testing::write_tagged_jpeg(card / "DCIM/100CANON/IMG_0003.JPG", 4, shot_tags("2024:06:02 12:00:00", "", "EOS R6"));
    IngestJob job(config::paths().appdata_dir / "ingest");
    job.start(IngestRequest::from_json(body(false)), {});
    job.fail(std::runtime_error("the card was pulled"));

    json::Object offered = status();
    EXPECT_EQ(offered.at("resumable"), true);
    EXPECT_EQ(offered.at("request").at("primary").as_string(), primary.string());
    json::Array verified = offered.at("verified").as_array();
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].at("files"), 3);
    ASSERT_EQ(server->post("/api/ingest/resume", json::Object{}).status, 200);
    json::Object done = finished();
    EXPECT_EQ(done.at("ingest"), "done");
    EXPECT_EQ(done.at("known"), 3);
    EXPECT_EQ(done.at("destinations").as_array().at(0).at("files_done"), 1);
    EXPECT_FALSE(status().contains("resumable"));
    EXPECT_EQ(files_below(primary).size(), 4u);
    EXPECT_EQ(server->post("/api/ingest/resume", json::Object{}).status, 404);
}

// A destination that fails part way ends the ingest with its error; what landed before
// is in the project, and the project's side ends too, so nothing waits for it.
TEST_F(IngestApi, AFailureEndsTheIngestAndItsProjectSide) {
    testing::write_tagged_jpeg(card / "DCIM/100CANON/IMG_0003.JPG", 4, shot_tags("2024:06:02 12:00:00", "", "Other"));
    testing::write_text(primary / "Other", "a file where the ingest wants a folder");
    json::Object asked = body(false);
    asked["folder_template"] = "{camera}";
    ASSERT_EQ(server->post("/api/ingest/start", asked).status, 200);
    json::Object ended = finished();
    EXPECT_EQ(ended.at("ingest"), "error");
    EXPECT_EQ(ended.at("culling"), "done");
    EXPECT_EQ(ended.at("resumable"), true);
    EXPECT_EQ(ended.at("destinations").as_array().at(0).at("files_done"), 3);
    json::Value document = ProjectService().load_project(primary.string()).document;
    EXPECT_EQ(document.at("photos").as_object().size(), 3u);
}

TEST_F(IngestApi, OnlyAVolumeItFoundIsUnmounted) {
    testing::Answer refused = server->post("/api/ingest/unmount", json::Object{{"path", card.string()}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("not a removable volume"), std::string::npos) << refused.body;
}

TEST_F(IngestApi, TheCardIsDeletedOnlyWhenAskedAfterEveryFileIsVerified) {
    json::Object asked = body();
    asked["confirm"] = true;
    EXPECT_EQ(server->post("/api/ingest/delete-sources", asked).status, 400);  // nothing ingested yet
    ASSERT_EQ(server->post("/api/ingest/start", body(false)).status, 200);
    ASSERT_EQ(finished().at("ingest"), "done");
    // The backup never received the files: the card stays whole.
    EXPECT_EQ(server->post("/api/ingest/delete-sources", asked).status, 400);
    EXPECT_EQ(files_below(card).size(), 3u);

    json::Object unconfirmed = body(false);
    EXPECT_EQ(server->post("/api/ingest/delete-sources", unconfirmed).status, 400);
    json::Object confirmed = body(false);
    confirmed["confirm"] = true;
    testing::Answer deleted = server->post("/api/ingest/delete-sources", confirmed);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.json().at("deleted"), 3);
    EXPECT_TRUE(files_below(card).empty());
    EXPECT_EQ(files_below(primary).size(), 3u);
}

}  // namespace
}  // namespace orvane
