// The changes of a project's document as server-sent events: a page's stream opens with
// the current revision and then carries every change with the records it changed.
#include "services/project/document_store.hpp"
#include "support/event_reader.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>


namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::EventReader;
using testing::with_query;

// Strips the first and last character without looking at them, so "abc" in its quotes, five
// characters, becomes abc. It expects a quoted tag without a prefix. A string under two characters
// comes back as it is, because size() - 2 would wrap around there.
std::string untagged(std::string tag) { return tag.size() >= 2 ? tag.substr(1, tag.size() - 2) : tag; }

// Each test gets its own server and a project over two empty photo files. The tests then act on
// that project over HTTP and compare the events, the ETag headers and the stored file with one
// another, so no revision is written out as a literal.
class ProjectEventsApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        folder = testing::make_folder("Live");
        // The files stay empty because the tests use their names alone. They are written before
        // the project is posted, so the folder already holds both photos when the project is made.
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) testing::write_text(folder / name, "");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // project that was not created.
        ASSERT_EQ(server->post("/api/projects", json::Object{{"project_name", "Live"},
                                                           {"source_directory", folder.string()}})
                      .status,
                  200);
    }
    std::string events_path() const { return with_query("/api/projects/events", "project_dir", folder.string()); }

    std::unique_ptr<testing::TestServer> server;
    fs::path folder;
};

TEST_F(ProjectEventsApi, AStreamCarriesTheRevisionAndEachChangeWithItsRecords) {
    // Taken before the stream opens, so that the stream's first event has a known revision to
    // match.
    std::string loaded = untagged(server->get(with_query("/api/projects/load", "source_directory", folder.string()))
                                      .header("ETag"));
    EventReader page(server->port(), events_path());
    // Compares the whole object, so an extra key in the opening event fails too. Reading this
    // event before the first post also shows that the stream is running when the change happens.
    EXPECT_EQ(page.next("revision"), (json::Object{{"revision", loaded}}));

    testing::Answer marked = server->post(
        "/api/photos/action",
        json::Object{{"project_dir", folder.string()}, {"photo_path", "IMG_0001.JPG"}, {"status", "selected"}});
    ASSERT_EQ(marked.status, 200) << marked.body;
    json::Value change = page.next("change");
    // Fatal, because the at() calls below need an object and a missing event would otherwise show
    // up as a confusing later error.
    ASSERT_TRUE(change.is_object()) << "no change event";
    EXPECT_EQ(change.at("revision").as_string(), untagged(marked.header("ETag")));
    // The previous revision links the events into a chain: loaded to marked here, marked to
    // starred in the next event. A page holding the revision named as previous knows that it
    // missed nothing between.
    EXPECT_EQ(change.at("previous").as_string(), loaded);
    // The project has two photos, but the event holds a single record, the one that was marked.
    EXPECT_EQ(change.at("photos").as_object().size(), 1u);
    EXPECT_EQ(change.at("photos").at("IMG_0001.JPG").at("status"), "selected");

    testing::Answer starred = server->post(
        "/api/photos/rating", json::Object{{"project_dir", folder.string()}, {"photo_path", "IMG_0002.JPG"}, {"rating", 4}});
    ASSERT_EQ(starred.status, 200) << starred.body;
    change = page.next("change");
    ASSERT_TRUE(change.is_object()) << "no change event";
    EXPECT_EQ(change.at("previous").as_string(), untagged(marked.header("ETag")));
    EXPECT_EQ(change.at("photos").at("IMG_0002.JPG").at("rating"), 4);

    // No album was set up beforehand, so this request also brings Family into being. The event
    // therefore has to carry the album table besides the photo's record.
    testing::Answer filed = server->post("/api/photos/album", json::Object{{"project_dir", folder.string()},
                                                                          {"photo_path", "IMG_0002.JPG"},
                                                                          {"album_name", "Family"}});
    ASSERT_EQ(filed.status, 200) << filed.body;
    change = page.next("change");
    ASSERT_TRUE(change.is_object()) << "no change event";
    EXPECT_EQ(change.at("photos").at("IMG_0002.JPG").at("albums"), json::Array{"Family"});
    EXPECT_TRUE(change.at("albums").as_object().contains("Family"));
}

TEST_F(ProjectEventsApi, AWholeSaveIsAChangeWithoutPhotos) {
    EventReader page(server->port(), events_path());
    ASSERT_TRUE(page.next("revision").is_object());
    // A complete document, not a patch: it names IMG_0001.JPG alone and leaves out the second
    // photo.
    json::Object document{{"source_directory", folder.string()}, {"project_name", "Live"}, {"settings", json::Object()},
                          {"albums", json::Object()}, {"photos", json::Object{{"IMG_0001.JPG", json::Object{{"status", "ignored"}}}}}};
    testing::Answer saved = server->post("/api/projects/save", document);
    ASSERT_EQ(saved.status, 200) << saved.body;
    json::Value change = page.next("change");
    ASSERT_TRUE(change.is_object()) << "no change event";
    EXPECT_EQ(change.at("revision").as_string(), untagged(saved.header("ETag")));
    // Null stands for a change that is not broken down by photo. Code that reads these events must
    // test for it before looking up a record.
    EXPECT_TRUE(change.at("photos").is_null());
}

// What a following page reads again: the document as stored, nothing repaired or written.
TEST_F(ProjectEventsApi, TheStoredDocumentIsAnsweredAsItIsWithItsRevision) {
    ASSERT_EQ(server->post("/api/photos/action", json::Object{{"project_dir", folder.string()},
                                                              {"photo_path", "IMG_0001.JPG"},
                                                              {"status", "selected"}})
                  .status,
              200);
    fs::path file = testing::project_file_of(folder.string());
    // The raw text is kept and compared after the request, so even a rewrite that changed nothing
    // but the layout would be noticed.
    std::string before = testing::read_text(file);
    testing::Answer answer = server->get(with_query("/api/projects/document", "project_dir", folder.string()));
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json().at("photos").at("IMG_0001.JPG").at("albums"), json::Array{});
    // The expected revision is worked out from the file itself, not from an earlier answer, which
    // ties the header to what is on disk.
    EXPECT_EQ(untagged(answer.header("ETag")), *document_revision(file));
    EXPECT_EQ(testing::read_text(file), before);
    EXPECT_EQ(server->get(with_query("/api/projects/document", "project_dir", (folder / "none").string())).status, 404);
}

TEST_F(ProjectEventsApi, AProjectWithoutADocumentHasNoStream) {
    // A plain request is enough here, since the refusal has to arrive as an ordinary finished
    // answer and not as an open stream. A folder without a document gives 404, a request without
    // project_dir gives 422.
    testing::Answer answer = server->get(with_query("/api/projects/events", "project_dir", (folder / "none").string()));
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(server->get("/api/projects/events").status, 422);
}

}  // namespace
}  // namespace orvane
