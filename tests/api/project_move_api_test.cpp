// Moving a project after its photo folder was moved: the document follows with every mark,
// album and metric, the recent list and the active project follow, and a folder that is
// not the project's new home is refused with the old project left as it was. Marks made
// while the project moves to and fro are never lost, and those addressed to its old place
// are refused naming the new one.
#include "config.hpp"
#include "services/project/recent_service.hpp"
#include "services/project/settings_service.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::project_file_of;
using testing::read_text;
using testing::write_text;

// Sets up a project with two photos, one of them in a subfolder, one filed in an album and the
// other marked ignored, so a move has both kinds of mark and a nested path to carry over. Tests
// rename the folder on disk first and then tell the server through move(), which touches no photos
// itself.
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
        // The answers of these two requests are not checked here. The first test sees their effect
        // when it loads the moved project and looks for the album and the status.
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
        // A sibling of the old folder, shoot becoming shoot-moved, so the rename stays within one
        // parent directory. The member old_folder keeps the old path, which no longer exists on
        // disk afterwards.
        std::string moved = old_folder + "-moved";
        fs::rename(old_folder, moved);
        return moved;
    }

    std::unique_ptr<testing::TestServer> server;
    std::string old_folder;
};

TEST_F(ProjectMoveApi, TheDocumentFollowsItsPhotosWithEveryMark) {
    // Read before the move, because the old document has to be gone once the move succeeds.
    json::Object before = json::parse(read_text(project_file_of(old_folder))).as_object();
    std::string moved = move_folder();

    testing::Answer answer = move(old_folder, moved);
    ASSERT_EQ(answer.status, 200) << answer.body;
    // Both a.jpg and day2/b.jpg are at the new place, so the number found equals the number of
    // photos in the project.
    EXPECT_EQ(answer.json().at("found"), 2);
    EXPECT_EQ(answer.json().at("photos"), 2);
    EXPECT_FALSE(fs::exists(project_file_of(old_folder)));
    json::Object after = json::parse(read_text(project_file_of(moved))).as_object();
    EXPECT_EQ(after.at("source_directory"), json::Value(moved));
    // Putting the old path back makes the two documents comparable as a whole: if they are equal
    // now, source_directory was the one field that changed.
    after["source_directory"] = before.at("source_directory");
    EXPECT_EQ(after, before) << "marks, albums, metrics and the order of entries are kept";

    json::Value recent = server->get("/api/projects/recent").json();
    // One entry means the old path was replaced. A move that merely added the new path would leave
    // two.
    ASSERT_EQ(recent.as_array().size(), 1u);
    EXPECT_EQ(recent.at(0).at("path"), json::Value(moved));
    EXPECT_EQ(server->get("/api/settings").json().at("active_project_path"), json::Value(moved));
    json::Value loaded = server->get(testing::with_query("/api/projects/load", "source_directory", moved)).json();
    // Photo keys are relative to the project folder, so day2/b.jpg is still the right key under
    // the new root.
    EXPECT_EQ(loaded.at("photos").at("day2/b.jpg").at("status"), "ignored");
    EXPECT_EQ(loaded.at("photos").at("a.jpg").at("albums"), (json::Array{"Family"}));
}

TEST_F(ProjectMoveApi, RefusesWhatIsNotTheProjectsNewHome) {
    std::string unrelated = testing::make_folder("unrelated").string();
    write_text(fs::path(unrelated) / "other.jpg", "x");
    std::string owned = testing::make_folder("owned").string();
    // This folder does hold one of the project's two photos, so the refusal below must come from
    // its own project and not from a lack of matching photos.
    write_text(fs::path(owned) / "a.jpg", "a");
    server->post("/api/projects", json::Object{{"project_name", "Owned"}, {"source_directory", owned}});
    std::string stored = read_text(project_file_of(old_folder));
    struct Case {
        std::string from, to;
        int status;
        std::string detail_part;
    };
    // The third target differs from the old folder by a trailing slash alone and must still be
    // recognised as the same place. In the last case the source has no project while the target
    // has one, and the expected 404 shows that the missing source is what gets reported.
    const std::vector<Case> cases = {
        {old_folder, unrelated, 400, "holds none of the project's 2 photos"},
        {old_folder, unrelated + "/missing", 404, "does not exist"},
        {old_folder, old_folder + "/", 400, "is the project's own folder already"},
        {old_folder, owned, 409, "has a project of its own"},
        {unrelated, old_folder, 404, "No project found for"},
    };
    // The checks are not fatal, so one wrong case does not hide the rest. The old document is
    // compared after each refusal, which points to the case that altered it.
    for (const Case& c : cases) {
        testing::Answer answer = move(c.from, c.to);
        EXPECT_EQ(answer.status, c.status) << c.to << ": " << answer.body;
        EXPECT_NE(answer.json().at("detail").as_string().find(c.detail_part), std::string::npos) << answer.body;
        EXPECT_EQ(read_text(project_file_of(old_folder)), stored) << c.to;
    }
    EXPECT_EQ(server->post("/api/projects/move", json::Object{{"source_directory", old_folder}}).status, 422);
    EXPECT_FALSE(fs::exists(project_file_of(unrelated)));
}


// Marking clients chase a project that moves between two folders holding the same photos.
// Each client marks photos of its own, so its last acknowledged mark of a photo is what
// the one document left on disk must hold.
TEST_F(ProjectMoveApi, MarksDuringMovesAreKeptOrRefusedNamingTheNewPlace) {
    // Four clients with three photos each make twelve files per folder. Sixteen moves is an even
    // number, so the project ends where it began, in the first folder.
    constexpr int CLIENTS = 4, PHOTOS = 3, MOVES = 16;
    std::string first = testing::make_folder("race-a").string(), other = testing::make_folder("race-b").string();
    // Both folders get the same file names, so each move finds its photos at the target and
    // nothing has to be renamed while the clients run.
    for (int client = 0; client < CLIENTS; ++client)
        for (int photo = 0; photo < PHOTOS; ++photo)
            for (const auto& folder : {first, other})
                write_text(fs::path(folder) / ("c" + std::to_string(client) + "-" + std::to_string(photo) + ".jpg"),
                           "x");
    ASSERT_EQ(server->post("/api/projects", json::Object{{"project_name", "Race"}, {"source_directory", first}}).status,
              200);

    std::atomic<bool> moving{true};
    // The threads only count what went wrong, and the main thread checks the totals once they have
    // ended.
    std::atomic<int> server_failures{0}, misdirected{0}, acknowledged{0};
    // Sized before any thread starts and not resized later. Each client writes to its own element,
    // so the maps need no lock, and the main thread reads them after the joins.
    std::vector<std::map<std::string, std::string>> last_marks(CLIENTS);
    std::vector<std::thread> clients;
    // The client number is captured by value because the loop goes on changing it while the
    // threads run. Everything else is shared by reference and outlives them, as they are joined in
    // this test.
    for (int client = 0; client < CLIENTS; ++client)
        clients.emplace_back([&, client] {
            testing::TestClient marker(server->port());
            std::string folder = first;
            const char* statuses[] = {"selected", "ignored", "pending"};
            // The flag is looked at between requests, so a mark already sent still gets its answer
            // recorded before the thread ends.
            for (int step = 0; moving; ++step) {
                std::string photo = "c" + std::to_string(client) + "-" + std::to_string(step % PHOTOS) + ".jpg";
                std::string status = statuses[step % 3];
                testing::Answer answer = marker.post(
                    "/api/photos/action",
                    json::Object{{"project_dir", folder}, {"photo_path", photo}, {"status", status}});
                // A mark is noted only once the server has accepted it. A refused one is not sent
                // again: the client switches folder and goes on with the next photo.
                if (answer.status == 200) {
                    last_marks[client][photo] = status;
                    ++acknowledged;
                } else if (answer.status == 404) {
                    // With two places in play, a refusal at one means the project went to the
                    // other, and the detail must contain that path. If the first folder refuses,
                    // the second has to be named.
                    std::string next = folder == first ? other : first;
                    std::string detail = answer.json().at("detail").as_string().c_str();
                    if (detail.find(next) == std::string::npos) ++misdirected;
                    folder = next;
                } else {
                    ++server_failures;
                }
            }
        });
    std::string from = first, to = other;
    for (int move_count = 0; move_count < MOVES; ++move_count) {
        testing::TestClient mover(server->port());
        testing::Answer answer =
            mover.post("/api/projects/move", json::Object{{"source_directory", from}, {"new_directory", to}});
        // Must not become a fatal assertion: leaving the test here would destroy threads that are
        // still joinable, and that ends the whole program.
        EXPECT_EQ(answer.status, 200) << answer.body;
        // After the swap, from names the folder that now holds the project, which the next move
        // and the final checks rely on.
        std::swap(from, to);
        // The pause gives the clients time to mark photos between two moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Cleared before the joins, since the clients loop until they see it and join would otherwise
    // wait forever.
    moving = false;
    for (auto& client : clients) client.join();

    EXPECT_EQ(server_failures, 0);
    EXPECT_EQ(misdirected, 0) << "a refused mark names the project's new place";
    // Guards against a run that proves nothing: more than four marks must have been accepted, so
    // one per client is not enough.
    EXPECT_GT(acknowledged, CLIENTS);
    EXPECT_FALSE(fs::exists(project_file_of(to))) << "the project is in one place only";
    json::Value stored = json::parse(read_text(project_file_of(from)));
    // Looks up just the photos with an accepted mark. A photo that was never accepted has no entry
    // and is not checked.
    for (const auto& marks : last_marks)
        for (const auto& [photo, status] : marks)
            EXPECT_EQ(stored.at("photos").at(photo).at("status"), json::Value(status)) << photo;
}

}  // namespace
}  // namespace orvane
