// Sidecars kept in step with another editor, exiftool standing in for it: each row is the
// editor's change, Orvane's change, and what the project file and the sidecar (read back
// with exiftool) must hold afterwards.
#include "services/sidecars/sidecar_writer.hpp"
#include "support/exiftool.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"
#include "support/xmp_sidecar_text.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::exiftool_tags;
using testing::parse_plain;
using testing::read_text;
using testing::write_text;

// The parameter is an index into rows(). The helpers are public because the functions in the table
// are not members and drive the test through them.
class SidecarSync : public ::testing::TestWithParam<std::size_t> {
public:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        // Marks reach sidecars only with write_sidecars on. "base" names the sidecar of IMG_1.JPG
        // IMG_1.xmp, where the full naming gives IMG_1.JPG.xmp, and the pair setting is what row 6
        // relies on.
        ASSERT_EQ(server->put("/api/settings", json::Object{{"write_sidecars", true}, {"sidecar_naming", "base"},
                                                             {"pair_raw_jpeg", true}})
                      .status,
                  200);
    }

    // The other editor: exiftool changes (or creates) the sidecar with its own arguments.
    void editor(const fs::path& sidecar, const std::string& arguments) {
        // The command runs through a shell: the arguments are inserted as they are, so a row must
        // quote special characters itself, while the path is quoted here. Without
        // -overwrite_original exiftool would leave a backup copy beside the sidecar.
        std::string command = "exiftool -q -q -overwrite_original " + arguments + " '" + sidecar.string() + "'";
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds for
        // the other helpers.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    testing::Answer post(const std::string& path, json::Object body) {
        body["project_dir"] = folder.string();
        testing::Answer answer = server->post(path, body);
        // Sidecars are written in the background after the answer. Waiting here means that the
        // next step of a row finds them finished.
        SidecarWriter::shared().wait_idle();
        return answer;
    }
    void rate(const char* photo, int stars) {
        ASSERT_EQ(post("/api/photos/rating", {{"photo_path", photo}, {"rating", stars}}).status, 200);
    }
    void mark(const char* photo, const char* status) {
        ASSERT_EQ(post("/api/photos/action", {{"photo_path", photo}, {"status", status}}).status, 200);
    }
    void file_under(const char* photo, const char* album) {
        ASSERT_EQ(post("/api/photos/album", {{"photo_path", photo}, {"album_name", album}}).status, 200);
    }
    void load() {
        ASSERT_EQ(server->get("/api/projects/load?source_directory=" + folder.string()).status, 200);
        // Opening a project can take in changes from sidecars and write others, so it needs the
        // same wait as a mark.
        SidecarWriter::shared().wait_idle();
    }
    // Read from the stored project and not through a load, because a load takes in sidecar changes
    // and could alter the very thing being checked.
    json::Value record(const char* photo) { return testing::stored_document(folder.string()).at("photos").at(photo); }
    json::Value writer_status() {
        SidecarWriter::shared().wait_idle();
        return server->get("/api/sidecars/status?project_dir=" + folder.string()).json();
    }

    std::unique_ptr<testing::TestServer> server;
    // Set by the test body, since its name depends on the row. The helpers use it, so it must be
    // set before any of them is called.
    fs::path folder;
};

// The steps run in the order before, creation, first, editor, orvane; then the record and the tags
// are checked, and "also" comes last. A step may be null except orvane, which is called without a
// check.
struct Row {
    const char* name;
    std::vector<const char*> photos;
    std::function<void(SidecarSync&)> before;  // before the project is created
    std::function<void(SidecarSync&)> first;   // after creation, before the editor's change
    std::function<void(SidecarSync&)> editor;
    std::function<void(SidecarSync&)> orvane;
    const char* photo;    // the record checked
    // Only the members named here are compared, so a row can leave out what it does not care
    // about.
    const char* record;   // members it must have
    const char* sidecar;  // the sidecar checked
    const char* tags;     // tags exiftool must read there (null: absent)
    std::function<void(SidecarSync&)> also;
};

const std::vector<Row>& rows() {
    // Built once and kept, so references to its rows stay valid. The number of rows is repeated
    // where the suite is instantiated; a row added here does not run until that range grows too.
    static const std::vector<Row> table{
        {"1 one sidecar per photo, whichever naming it has",
         {"IMG_1.JPG", "a.jpg", "a.png"},
         [](SidecarSync& t) { t.editor(t.folder / "IMG_1.JPG.xmp", "-XMP-xmp:Rating=2"); },
         nullptr,
         nullptr,
         [](SidecarSync& t) {
             // The photo came with a sidecar under the full name, so Orvane goes on using it
             // although the setting says "base".
             t.rate("IMG_1.JPG", 4);
             t.file_under("IMG_1.JPG", "Beach");
             // With base naming a.jpg and a.png would share a.xmp. Different ratings show whether
             // each has a sidecar of its own.
             t.rate("a.jpg", 1);
             t.rate("a.png", 2);
             // Reading back sidecars that Orvane has just written must change nothing; the row's
             // record is checked after it.
             ASSERT_EQ(t.post("/api/sidecars/read", {}).status, 200);
         },
         "IMG_1.JPG", R"({"rating": 4, "status": "selected", "albums": ["Beach"]})", "IMG_1.JPG.xmp",
         R"({"XMP-xmp:Rating": 4, "XMP-lr:HierarchicalSubject": ["Orvane|Beach"]})",
         [](SidecarSync& t) {
             EXPECT_FALSE(fs::exists(t.folder / "IMG_1.xmp"));
             EXPECT_FALSE(fs::exists(t.folder / "a.xmp"));
             EXPECT_EQ(exiftool_tags(t.folder / "a.jpg.xmp")["XMP-xmp:Rating"], 1);
             EXPECT_EQ(exiftool_tags(t.folder / "a.png.xmp")["XMP-xmp:Rating"], 2);
         }},
        {"2 a whole save writes the sidecars it changed",
         {"IMG_1.JPG", "IMG_2.JPG"},
         nullptr,
         [](SidecarSync& t) { t.file_under("IMG_1.JPG", "Beach"); },
         nullptr,
         [](SidecarSync& t) {
             // The stored document is edited as a client would do it: the album list is replaced
             // and the photo is moved from Beach to Seaside. IMG_2.JPG is sent unchanged and must
             // therefore get no sidecar.
             json::Object document = testing::stored_document(t.folder.string()).as_object();
             document["albums"] = json::Object{{"Seaside", json::Object{{"color", "#F59E0B"}}}};
             document["photos"].as_object()["IMG_1.JPG"].as_object()["albums"] = json::Array{"Seaside"};
             // Sent without the post helper, because the body is the whole document and gets no
             // project_dir added. That is why the wait has to be repeated below.
             testing::Answer saved = t.server->post("/api/projects/save", document);
             ASSERT_EQ(saved.status, 200) << saved.body;
             SidecarWriter::shared().wait_idle();
         },
         "IMG_1.JPG", R"({"albums": ["Seaside"]})", "IMG_1.xmp",
         R"({"XMP-lr:HierarchicalSubject": ["Orvane|Seaside"], "XMP-dc:Subject": ["Seaside"]})",
         [](SidecarSync& t) { EXPECT_FALSE(fs::exists(t.folder / "IMG_2.xmp")); }},
        {"3 the editor's newer change is taken in before Orvane's",
         {"IMG_1.JPG"},
         nullptr,
         [](SidecarSync& t) { t.rate("IMG_1.JPG", 2); },
         [](SidecarSync& t) { t.editor(t.folder / "IMG_1.xmp", "-XMP-xmp:Rating=5"); },
         [](SidecarSync& t) { t.mark("IMG_1.JPG", "selected"); },
         "IMG_1.JPG", R"({"rating": 5, "status": "selected"})", "IMG_1.xmp",
         R"({"XMP-xmp:Rating": 5, "XMP-digiKam:PickLabel": 3})",
         [](SidecarSync& t) {
             // Exactly one entry: the editor's rating is reported, while the mark made in Orvane
             // is not. The 2 stars Orvane had stored must not come back with that mark.
             EXPECT_EQ(t.writer_status().at("taken_in"),
                       parse_plain(R"(["IMG_1.JPG: took in 5 stars set in another editor"])"));
         }},
        {"4 what the editor changed wins over values it left, on opening",
         {"IMG_1.JPG", "IMG_2.JPG"},
         nullptr,
         [](SidecarSync& t) {
             // Stars first, then the reject, so the sidecar the editor finds already carries a
             // rejected photo's values.
             t.rate("IMG_1.JPG", 2);
             t.mark("IMG_1.JPG", "ignored");
             t.file_under("IMG_2.JPG", "Beach");
         },
         [](SidecarSync& t) {
             // The editor replaces the reject's rating of -1 with 3 and leaves the pick label at
             // 1. The changed value decides: the photo becomes pending with 3 stars, and the label
             // is rewritten to 0.
             t.editor(t.folder / "IMG_1.xmp", "-XMP-xmp:Rating=3");
             // An argument with "-=" removes one value from a list. The album stands both as a
             // hierarchical and as a plain keyword, so both go. The inner quotes keep the shell
             // from taking "|" as a pipe.
             t.editor(t.folder / "IMG_2.xmp", "'-XMP-lr:HierarchicalSubject-=Orvane|Beach' -XMP-dc:Subject-=Beach");
         },
         [](SidecarSync& t) { t.load(); },
         "IMG_1.JPG", R"({"rating": 3, "status": "pending"})", "IMG_1.xmp",
         R"({"XMP-xmp:Rating": 3, "XMP-digiKam:PickLabel": 0})",
         [](SidecarSync& t) {
             EXPECT_EQ(t.record("IMG_2.JPG").at("albums"), json::Array{});
             EXPECT_FALSE(exiftool_tags(t.folder / "IMG_2.xmp").contains("XMP-lr:HierarchicalSubject"));
         }},
        {"5 a reject keeps the stars, and other ratings follow",
         {"IMG_1.JPG"},
         [](SidecarSync& t) {
             // The file has a second rating field beside the stars. Orvane has to keep it in step:
             // 50 with 3 stars, 0 while rejected, and 50 again afterwards.
             t.editor(t.folder / "IMG_1.xmp", "-XMP-xmp:Rating=3 -XMP-microsoft:RatingPercent=50");
         },
         [](SidecarSync& t) {
             t.mark("IMG_1.JPG", "ignored");
             json::Object rejected = exiftool_tags(t.folder / "IMG_1.xmp");
             // A reject needs the rating field for its -1, so the 3 stars are kept in a field of
             // Orvane's own. When the editor later sets 0, the reject is lifted and the stars
             // return from there instead of becoming 0.
             EXPECT_EQ(rejected["XMP-xmp:Rating"], -1);
             EXPECT_EQ(rejected["XMP-microsoft:RatingPercent"], 0);
             EXPECT_EQ(rejected["XMP-orvane:Stars"], 3);
         },
         [](SidecarSync& t) { t.editor(t.folder / "IMG_1.xmp", "-XMP-xmp:Rating=0"); },
         [](SidecarSync& t) { t.load(); },
         "IMG_1.JPG", R"({"rating": 3, "status": "pending"})", "IMG_1.xmp",
         R"({"XMP-xmp:Rating": 3, "XMP-microsoft:RatingPercent": 50, "XMP-digiKam:PickLabel": 0})",
         nullptr},
        {"6 both files of a pair, through the sidecar they have",
         {"IMG_2.CR2", "IMG_2.JPG"},
         [](SidecarSync& t) { t.editor(t.folder / "IMG_2.CR2.xmp", "-XMP-xmp:Rating=3"); },
         [](SidecarSync& t) { EXPECT_EQ(t.record("IMG_2.JPG").at("rating"), 3); },
         nullptr,
         [](SidecarSync& t) { t.rate("IMG_2.JPG", 1); },
         "IMG_2.CR2", R"({"rating": 1})", "IMG_2.CR2.xmp", R"({"XMP-xmp:Rating": 1})",
         [](SidecarSync& t) {
             // The pair keeps to the one sidecar it came with. Rating the JPG must create neither
             // the base name nor a sidecar for the JPG itself.
             EXPECT_FALSE(fs::exists(t.folder / "IMG_2.xmp"));
             EXPECT_FALSE(fs::exists(t.folder / "IMG_2.JPG.xmp"));
         }},
        {"7 a FIFO is refused, a link is replaced by a file of the folder's own",
         {"IMG_1.JPG", "IMG_2.JPG"},
         [](SidecarSync& t) {
             // Opening a FIFO for reading normally blocks until somebody writes to it. A writer
             // that opened it would never become idle, and the test would hang in wait_idle.
             ASSERT_EQ(::mkfifo((t.folder / "IMG_1.xmp").c_str(), 0644), 0);
             // The link's target lies outside the photo folder and takes its name from it, so that
             // it belongs to this row alone.
             fs::path elsewhere = t.folder.parent_path() / (t.folder.filename().string() + "-private.xmp");
             write_text(elsewhere, testing::xmp_sidecar_text(R"(xmp:Rating="1")"));
             // A mode unlike that of an ordinary new file, so the check below can tell whether the
             // replacement took over the target's permissions.
             ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
             fs::create_symlink(elsewhere, t.folder / "IMG_2.xmp");
         },
         nullptr,
         nullptr,
         [](SidecarSync& t) {
             t.rate("IMG_1.JPG", 2);
             t.rate("IMG_2.JPG", 3);
         },
         "IMG_1.JPG", R"({"rating": 2})", "IMG_2.xmp", R"({"XMP-xmp:Rating": 3})",
         [](SidecarSync& t) {
             // symlink_status looks at the entry itself without following links; the FIFO must
             // still be there after the refused write.
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t.folder / "IMG_1.xmp")));
             json::Value failures = t.writer_status().at("failures");
             // One failure only: the refused FIFO must not keep the second photo's sidecar from
             // being written.
             ASSERT_EQ(failures.as_array().size(), 1u) << failures;
             EXPECT_EQ(failures.at(0).at("photo"), "IMG_1.JPG");
             fs::path link = t.folder / "IMG_2.xmp";
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
             // umask can only be read by setting it, so it is set to 0 and put back at once. It
             // applies to the whole process; the call to writer_status above has waited for the
             // writer to become idle.
             mode_t mask = ::umask(0);
             ::umask(mask);
             struct stat written {};
             ASSERT_EQ(::stat(link.c_str(), &written), 0);
             // The mode an ordinary new file gets: with a umask of 022 that is 0644, not the
             // target's 0600.
             EXPECT_EQ(written.st_mode & 0777, 0666 & ~mask);
             fs::path elsewhere = t.folder.parent_path() / (t.folder.filename().string() + "-private.xmp");
             // The target still holds 1 star while the sidecar in the folder holds 3, so nothing
             // was written through the link.
             EXPECT_EQ(read_text(elsewhere), testing::xmp_sidecar_text(R"(xmp:Rating="1")"));
         }},
    };
    return table;
}

TEST_P(SidecarSync, EndsInStepInTheProjectAndTheSidecar) {
    // at() throws when the index lies past the table, so a range that is too long fails instead of
    // reading beyond the end.
    const Row& row = rows().at(GetParam());
    SCOPED_TRACE(row.name);
    folder = testing::make_folder("Sync" + std::to_string(GetParam() + 1));
    for (const char* photo : row.photos) write_text(folder / photo, "photo");
    if (row.before) row.before(*this);
    // Created only after the row's first step, because creating a project reads the sidecars that
    // already lie beside the photos.
    testing::Answer created =
        server->post("/api/projects", json::Object{{"project_name", "Sync"}, {"source_directory", folder.string()}});
    ASSERT_EQ(created.status, 200) << created.body;
    SidecarWriter::shared().wait_idle();
    if (row.first) row.first(*this);
    if (row.editor) row.editor(*this);
    row.orvane(*this);

    json::Value stored = record(row.photo);
    json::Value expected_record = parse_plain(row.record);
    for (const auto& member : expected_record.as_object()) {
        // A member missing from the record is compared as null, so a row can ask for its absence
        // by expecting null.
        const json::Value* held = stored.as_object().if_contains(member.key());
        EXPECT_EQ(held ? *held : json::Value(nullptr), member.value()) << member.key() << " in " << stored;
    }
    // Read by exiftool and not by Orvane's own reader, so a mistake shared by Orvane's writer and
    // reader cannot hide.
    json::Object tags = exiftool_tags(folder / row.sidecar);
    json::Value expected_tags = parse_plain(row.tags);
    for (const auto& tag : expected_tags.as_object())
        EXPECT_EQ(tags.contains(tag.key()) ? tags[tag.key()] : json::Value(nullptr), tag.value())
            << tag.key() << " in " << json::to_compact_text(tags);
    if (row.also) row.also(*this);
}

// One test per row, named by its case number.
INSTANTIATE_TEST_SUITE_P(Cases, SidecarSync, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // googletest allows no spaces or punctuation in a test name, so the
                             // row's text cannot be used. Counting from 1 matches the numbers in
                             // the table and in the folder names.
                             return "Case" + std::to_string(info.param + 1);
                         });

}  // namespace
}  // namespace orvane
