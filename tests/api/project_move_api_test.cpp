// Moving a project after its photo folder was moved: the document follows with every mark,
// album and metric, the recent list and the active project follow, and a folder that is
// not the project's new home is refused with the old project left as it was.
#include "config.hpp"
#include "services/project/recent_service.hpp"
#include "services/project/settings_service.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::project_file_of;
using testing::read_text;
using testing::write_text;

class ProjectMoveApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        old_folder = testing::make_folder("shoot").string();
        write_text(fs::path(old_folder) / "a.jpg", "a");
        write_text(fs::path(old_folder) / "day2" / "b.jpg", "b");
        ASSERT_EQ(server->post("/api/projects", json::Object{{"project_name", "Trip"}, {"source_directory", old_folder}})
                      .status,
                  200);
        server->post("/api/photos/album",
                     json::Object{{"project_dir", old_folder}, {"photo_path", "a.jpg"}, {"album_name", "Family"}});
        server->post("/api/photos/action",
                     json::Object{{"project_dir", old_folder}, {"photo_path", "day2/b.jpg"}, {"status", "ignored"}});
    }

    testing::Answer move(const std::string& from, const std::string& to) {
        return server->post("/api/projects/move", json::Object{{"source_directory", from}, {"new_directory", to}});
    }

    // The folder's photos moved to a new place; answers it.
    std::string move_folder() {
        std::string moved = old_folder + "-moved";
        fs::rename(old_folder, moved);
        return moved;
    }

    std::unique_ptr<testing::TestServer> server;
    std::string old_folder;
};

TEST_F(ProjectMoveApi, TheDocumentFollowsItsPhotosWithEveryMark) {
    json::Object before = json::parse(read_text(project_file_of(old_folder))).as_object();
    std::string moved = move_folder();

    testing::Answer answer = move(old_folder, moved);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json().at("found"), 2);
    EXPECT_EQ(answer.json().at("photos"), 2);
    EXPECT_FALSE(fs::exists(project_file_of(old_folder)));
    json::Object after = json::parse(read_text(project_file_of(moved))).as_object();
    EXPECT_EQ(after.at("source_directory"), json::Value(moved));
    after["source_directory"] = before.at("source_directory");
    EXPECT_EQ(after, before) << "marks, albums, metrics and the order of entries are kept";

    json::Value recent = server->get("/api/projects/recent").json();
    ASSERT_EQ(recent.as_array().size(), 1u);
    EXPECT_EQ(recent.at(0).at("path"), json::Value(moved));
    EXPECT_EQ(server->get("/api/settings").json().at("active_project_path"), json::Value(moved));
    json::Value loaded = server->get(testing::with_query("/api/projects/load", "source_directory", moved)).json();
    EXPECT_EQ(loaded.at("photos").at("day2/b.jpg").at("status"), "ignored");
    EXPECT_EQ(loaded.at("photos").at("a.jpg").at("albums"), (json::Array{"Family"}));
}

TEST_F(ProjectMoveApi, RefusesWhatIsNotTheProjectsNewHome) {
    std::string unrelated = testing::make_folder("unrelated").string();
    write_text(fs::path(unrelated) / "other.jpg", "x");
    std::string owned = testing::make_folder("owned").string();
    write_text(fs::path(owned) / "a.jpg", "a");
    server->post("/api/projects", json::Object{{"project_name", "Owned"}, {"source_directory", owned}});
    std::string stored = read_text(project_file_of(old_folder));
    struct Case {
        std::string from, to;
        int status;
        std::string detail_part;
    };
    const std::vector<Case> cases = {
        {old_folder, unrelated, 400, "holds none of the project's 2 photos"},
        {old_folder, unrelated + "/missing", 404, "does not exist"},
        {old_folder, old_folder + "/", 400, "is the project's own folder already"},
        {old_folder, owned, 409, "has a project of its own"},
        {unrelated, old_folder, 404, "No project found for"},
    };
    for (const Case& c : cases) {
        testing::Answer answer = move(c.from, c.to);
        EXPECT_EQ(answer.status, c.status) << c.to << ": " << answer.body;
        EXPECT_NE(answer.json().at("detail").as_string().find(c.detail_part), std::string::npos) << answer.body;
        EXPECT_EQ(read_text(project_file_of(old_folder)), stored) << c.to;
    }
    EXPECT_EQ(server->post("/api/projects/move", json::Object{{"source_directory", old_folder}}).status, 422);
    EXPECT_FALSE(fs::exists(project_file_of(unrelated)));
}

}  // namespace
}  // namespace orvane
