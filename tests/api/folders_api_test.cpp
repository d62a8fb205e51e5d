// The folder browser's two endpoints and how their failures are answered.
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::with_query;

// GoogleTest builds a new fixture for each test, so every test starts a server of its own and
// works in the folder that SetUp hands it. The root is made canonical because the tests paste its
// text into the answers they expect, and a symbolic link in the path could make the two differ.
class FoldersApi : public ::testing::Test {
protected:
    void SetUp() override {
        server = testing::start_orvane();
        root = fs::canonical(testing::make_folder("browse"));
    }

    testing::Answer list(const std::string& path) {
        return server->get(with_query("/api/projects/list-folders", "path", path));
    }
    testing::Answer create(const json::Value& body) {
        return server->post("/api/projects/create-folder", body);
    }

    std::unique_ptr<testing::TestServer> server;
    fs::path root;
};

std::string detail_of(const testing::Answer& answer) {
    return std::string(answer.json().at("detail").as_string());
}

TEST_F(FoldersApi, ListingAnswersTheFolderInItsKeyOrder) {
    fs::create_directories(root / "Photos");
    // Created only to be absent from the expected answer below: a name that starts with a dot is
    // not listed.
    fs::create_directories(root / ".hidden");
    auto answer = list(root.string());
    EXPECT_EQ(answer.status, 200);
    // Compared as raw text rather than parsed, since the order of the keys is part of what is
    // checked. The root is pasted in unescaped, so its path must hold no character that JSON
    // escapes.
    EXPECT_EQ(answer.body, R"({"current_path":")" + root.string() + R"(","parent_path":")" +
                               root.parent_path().string() + R"(","folders":[{"name":"Photos","path":")" +
                               (root / "Photos").string() + R"("}]})");
}

TEST_F(FoldersApi, WithoutAPathTheOverviewIsAnswered) {
    // A missing parameter and an empty one must lead to the same answer.
    for (const std::string& target :
         {std::string("/api/projects/list-folders"), with_query("/api/projects/list-folders", "path", "")}) {
        auto answer = server->get(target);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json().at("current_path"), "drives");
        // Only the last entry is compared, so whatever is listed before it may differ between
        // machines. The name ends in a space.
        EXPECT_EQ(answer.json().at("folders").as_array().back(),
                  json::Value(json::Object{{"name", "Root (/) "}, {"path", "/"}}));
    }
}

TEST_F(FoldersApi, ListingFailures) {
    std::string missing = (root / "gone").string();
    auto answer = list(missing);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(detail_of(answer), "Path '" + missing + "' does not exist.");

    testing::write_text(root / "photo.jpg", "x");
    answer = list((root / "photo.jpg").string());
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(detail_of(answer), "Path '" + (root / "photo.jpg").string() + "' is not a folder.");
}

TEST_F(FoldersApi, CreationAnswersAndFailures) {
    fs::create_directories(root / "Existing");
    // The padding is trimmed before use: "  Trip  " comes back as "Trip" both in the path and in
    // the name.
    auto answer = create(json::Object{{"parent_path", root.string()}, {"folder_name", "  Trip  "}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body,
              R"({"status":"success","path":")" + (root / "Trip").string() + R"(","name":"Trip"})");

    struct Case {
        json::Value body;
        int status;
        std::string detail;
    };
    const std::string parent = root.string();
    // Three spaces trim down to an empty name, and ".." counts as existing because the parent's
    // own parent does.
    const std::vector<Case> cases = {
        {json::Object{{"parent_path", "drives"}, {"folder_name", "x"}}, 400,
         "Cannot create a folder directly in root drives overview. Select a drive or folder first."},
        {json::Object{{"parent_path", parent}, {"folder_name", "   "}}, 400, "Folder name cannot be empty."},
        {json::Object{{"parent_path", parent + "/missing"}, {"folder_name", "x"}}, 404,
         "Parent directory '" + parent + "/missing' does not exist."},
        {json::Object{{"parent_path", parent}, {"folder_name", "Existing"}}, 400,
         "Folder 'Existing' already exists."},
        {json::Object{{"parent_path", parent}, {"folder_name", ".."}}, 400, "Folder '..' already exists."},
        {json::Object{{"parent_path", parent}}, 422, ""},
        {json::Object{{"parent_path", parent}, {"folder_name", 5}}, 422, ""},
    };
    for (const Case& c : cases) {
        auto failed = create(c.body);
        EXPECT_EQ(failed.status, c.status) << json::to_compact_text(c.body);
        // An empty detail marks a case where only the status is compared, as for the two 422
        // bodies.
        if (!c.detail.empty()) {
            EXPECT_EQ(detail_of(failed), c.detail);
        }
    }
}

TEST_F(FoldersApi, CreationThatTheSystemRefusesIsAServerFailure) {
    testing::write_text(root / "file", "x");
    // The new folder's parent would be a regular file, so the system answers error 20, not a
    // directory. The message names that file and not the full "file/inner".
    auto answer = create(json::Object{{"parent_path", root.string()}, {"folder_name", "file/inner"}});
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(detail_of(answer),
              "Folder creation failed: [Errno 20] Not a directory: '" + (root / "file").string() + "'");
}

}  // namespace
}  // namespace orvane
