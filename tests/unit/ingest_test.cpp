// The ingest on scratch cards: naming by templates, RAW+JPEG pairs, collisions, only new
// files on a second run, a copy that reads back wrong, a destination without room, and
// runs killed at random moments and resumed.
#include "services/ingest/content_hash.hpp"
#include "services/ingest/ingest_copy.hpp"
#include "services/background_job.hpp"
#include "services/ingest/ingest_job.hpp"
#include "services/ingest/name_templates.hpp"
#include "services/interrupted_writes.hpp"
#include "support/scratch_card.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::files_below;
using testing::shot_tags;

// Runs ingests from scratch cards into scratch destinations and checks which files land, their
// bytes and the progress record. An ingest is planned first, then the job is started with the
// plan's request and totals, the shots are copied and the job is finished; some tests spell these
// steps out to break in between them. Runs within a test share the records folder, which is how a
// later run knows what an earlier one copied. Hooks inject damaged copies, free-space figures and
// stops at chosen points. The template tests need no files.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Identifies a file by content alone, so a copy can be matched with its source after the templates
// have renamed it.
std::string hash_of(const fs::path& file) {
    std::string bytes = bytes_of(file);
    return content_hash(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// XOR with a nonzero value is certain to change the byte, and the file's size stays the same, so
// only a look at the content can notice. The seek is needed twice over: reading moved the
// position, and a file stream must be repositioned between a read and a write.
void flip_first_byte(const fs::path& file) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    char first = 0;
    io.read(&first, 1);
    io.seekp(0);
    first = static_cast<char>(first ^ 0x5a);
    io.write(&first, 1);
}

// Each entry's "file" is the path on the card, such as DCIM/100CANON/IMG_0002.JPG, not the name in
// the destination. The order is that of the list.
std::vector<std::string> names_of(const json::Value& list) {
    std::vector<std::string> names;
    for (const json::Value& entry : list.as_array()) names.emplace_back(entry.at("file").as_string());
    return names;
}

TEST(NameTemplates, FillEveryTokenFromTheShot) {
    // With sequence 7, {seq} gives "7", {seq:2} "07" and {seq:4} "0007". Case matters in the
    // tokens: {MM} is the month, 05 here, and {mm} the minute, 03.
    ShotFacts shot{.original = "IMG_0042", .camera = "EOS R5", .local_time = "2024-05-01T14:03:22", .sequence = 7};
    struct Case {
        std::string folder, file, job, want_folder, want_file;
    };
    const Case cases[] = {
        {"{YYYY}/{YYYY-MM-DD} {job}", "{original}", "Wedding", "2024/2024-05-01 Wedding", "IMG_0042"},
        {"{YYYYMMDD}", "{YYYYMMDD}-{HHMMSS}", "", "20240501", "20240501-140322"},
        {"{camera}/{MM}-{DD}", "{camera}_{seq:4}", "", "EOS R5/05-01", "EOS R5_0007"},
        {"", "{hh}{mm}{ss}-{seq}", "", "", "140322-7"},
        // A job code cannot add folder levels or climb out of the destination.
        {"{job}", "{seq:2}", "a/../b", "a_.._b", "07"},
    };
    for (const Case& c : cases) {
        // Each template must pass the check before it is filled in, so the check cannot be
        // stricter than the filling.
        NameTemplates templates{c.folder, c.file, c.job};
        EXPECT_NO_THROW(check_templates(templates)) << c.file;
        EXPECT_EQ(folder_for(templates, shot), c.want_folder);
        EXPECT_EQ(base_name_for(templates, shot), c.want_file);
    }
}

TEST(NameTemplates, RefuseWhatTheyCannotFill) {
    // In turn: an unknown token, a sequence number in the folder, an unclosed brace, a climb out
    // of the destination, an absolute folder, an empty file name and a width that is no number. An
    // empty folder is not among them; files then land in the destination itself.
    const NameTemplates refused[] = {
        {"{YYYY}", "{nope}", ""}, {"{seq:4}", "{original}", ""}, {"{YYYY", "{original}", ""},
        {"..", "{original}", ""}, {"/abs/{YYYY}", "{original}", ""}, {"{YYYY}", "", ""},
        {"{YYYY}", "{seq:x}", ""},
    };
    for (const NameTemplates& templates : refused)
        EXPECT_THROW(check_templates(templates), InvalidValueError) << templates.folder << " " << templates.file;
}

TEST(NameTemplates, LaterShotsOfOneNameTakeLetters) {
    // The unlettered name counts as the first, so index 1 takes "b" and index 25 "z". Past the
    // alphabet the suffix is the index plus one: 26 gives "-27".
    EXPECT_EQ(collision_name("IMG_1", 0), "IMG_1");
    EXPECT_EQ(collision_name("IMG_1", 1), "IMG_1b");
    EXPECT_EQ(collision_name("IMG_1", 25), "IMG_1z");
    EXPECT_EQ(collision_name("IMG_1", 26), "IMG_1-27");
}

// The fixture is built anew for each test, so records and hooks never pass from one test to the
// next, but they do persist between the runs inside one.
class Ingest : public ::testing::Test {
protected:
    // Asking again for an existing folder is harmless and keeps its files, which lets one test
    // build several requests for the same destination.
    fs::path folder(const std::string& name) {
        fs::path path = scratch_.path() / name;
        fs::create_directories(path);
        return path;
    }

    // Leaves the templates at their defaults; tests that depend on names set them afterwards.
    // Without `backup` there is a single destination.
    IngestRequest request(std::vector<std::string> sources, bool backup = false) {
        IngestRequest asked;
        asked.sources = std::move(sources);
        asked.primary = folder("primary").string();
        if (backup) asked.backup = folder("backup").string();
        return asked;
    }

    // One whole ingest on this thread; answers its progress record.
    json::Object run(const IngestRequest& asked) {
        IngestJob job(records_);
        IngestPlan plan = plan_ingest(asked, records_, hooks_);
        job.start(plan.request, plan.totals);
        // Runs on the calling thread, so a failure leaves as an exception and the job is not
        // finished.
        copy_shots(plan, records_, job, hooks_);
        job.finish();
        return *IngestJob::progress();
    }

    // Destination 0 is the primary and 1 the backup. Asking for a backup the ingest did not have
    // throws instead of answering 0.
    static std::int64_t files_done(const json::Object& progress, std::size_t destination = 0) {
        return progress.at("destinations").as_array().at(destination).at("files_done").to_number<std::int64_t>();
    }

    // Must stay above records_, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    ScratchFolder scratch_;
    fs::path records_ = scratch_.path() / "records";
    IngestHooks hooks_;
};

TEST_F(Ingest, NamesShotsByTemplateAndKeepsPairsOnOneBaseName) {
    fs::path card = folder("card");
    fs::path dcim = card / "DCIM" / "100CANON";
    testing::write_tagged_jpeg(dcim / "IMG_0001.JPG", 1, shot_tags("2024:05:01 14:03:22", "10", "EOS R5"));
    testing::write_tagged_dng(dcim / "IMG_0001.DNG", 2, shot_tags("2024:05:01 14:03:22", "10", "EOS R5"));
    // Shot earlier, listed later: the numbers follow the capture order.
    testing::write_tagged_jpeg(dcim / "IMG_0002.JPG", 3, shot_tags("2024:05:01 09:00:05", "00", "EOS R5"));
    testing::write_card_jpeg(card / "MISC" / "not_from_the_camera.jpg", 4);  // outside DCIM: not taken

    IngestRequest asked = request({card.string()}, true);
    asked.templates = {"{YYYY}/{YYYY-MM-DD} {job}", "{YYYYMMDD}-{HHMMSS}-{seq:4}", "Wedding"};
    // Numbers go to shots, not files. IMG_0002, taken at 09:00:05, gets 0007, and the pair taken
    // at 14:03:22 shares 0008, so three files use two numbers.
    asked.first_sequence = 7;
    json::Object progress = run(asked);

    const std::vector<std::string> expected = {
        "2024/2024-05-01 Wedding/20240501-090005-0007.JPG",
        "2024/2024-05-01 Wedding/20240501-140322-0008.DNG",
        "2024/2024-05-01 Wedding/20240501-140322-0008.JPG",
    };
    EXPECT_EQ(progress.at("ingest"), "done");
    for (const char* destination : {"primary", "backup"}) {
        fs::path root = scratch_.path() / destination;
        ASSERT_EQ(files_below(root), expected) << destination;
        EXPECT_EQ(bytes_of(root / expected[1]), bytes_of(dcim / "IMG_0001.DNG"));
        EXPECT_EQ(bytes_of(root / expected[2]), bytes_of(dcim / "IMG_0001.JPG"));
        // A copy keeps the modification time of the file on the card.
        EXPECT_EQ(fs::last_write_time(root / expected[0]), fs::last_write_time(dcim / "IMG_0002.JPG"));
    }
    EXPECT_EQ(files_done(progress, 0), 3);
    EXPECT_EQ(files_done(progress, 1), 3);
}

TEST_F(Ingest, CollidingNamesTakeLettersAndNothingIsOverwritten) {
    fs::path card_a = folder("card_a"), card_b = folder("card_b");
    // The two cards hold different photos under one name. Card A's was shot a second earlier, so
    // it keeps IMG_0001 and card B's becomes IMG_0001b.
    testing::write_tagged_jpeg(card_a / "DCIM/100CANON/IMG_0001.JPG", 1, shot_tags("2024:05:01 10:00:00", "", "A"));
    testing::write_tagged_jpeg(card_b / "DCIM/100NIKON/IMG_0001.JPG", 2, shot_tags("2024:05:01 10:00:01", "", "B"));
    testing::write_tagged_jpeg(card_b / "DCIM/100NIKON/IMG_0002.JPG", 3, shot_tags("2024:05:01 10:00:02", "", "B"));
    testing::write_tagged_jpeg(card_b / "DCIM/100NIKON/IMG_0003.JPG", 4, shot_tags("2024:05:01 10:00:03", "", "B"));
    IngestRequest asked = request({card_a.string(), card_b.string()});
    asked.templates = {"", "{original}", ""};
    // Already in the destination: another photo under IMG_0002's name, and IMG_0003 itself.
    fs::path primary(asked.primary);
    testing::write_card_jpeg(primary / "IMG_0002.JPG", 99);
    std::string stranger = bytes_of(primary / "IMG_0002.JPG");
    // The same bytes under the same name are not a collision: the file is counted as already there
    // and gets no lettered twin.
    fs::copy_file(card_b / "DCIM/100NIKON/IMG_0003.JPG", primary / "IMG_0003.JPG");

    json::Object progress = run(asked);

    EXPECT_EQ(files_below(primary), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0001b.JPG", "IMG_0002.JPG",
                                                              "IMG_0002b.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(bytes_of(primary / "IMG_0001.JPG"), bytes_of(card_a / "DCIM/100CANON/IMG_0001.JPG"));
    EXPECT_EQ(bytes_of(primary / "IMG_0001b.JPG"), bytes_of(card_b / "DCIM/100NIKON/IMG_0001.JPG"));
    EXPECT_EQ(bytes_of(primary / "IMG_0002.JPG"), stranger);
    EXPECT_EQ(bytes_of(primary / "IMG_0002b.JPG"), bytes_of(card_b / "DCIM/100NIKON/IMG_0002.JPG"));
    EXPECT_EQ(names_of(progress.at("renamed")),
              (std::vector<std::string>{"DCIM/100NIKON/IMG_0001.JPG", "DCIM/100NIKON/IMG_0002.JPG"}));
    EXPECT_EQ(progress.at("already_there").to_number<std::int64_t>(), 1);
    // Four, although only three files are copied: the one already in place counts as done.
    EXPECT_EQ(files_done(progress), 4);
}

TEST_F(Ingest, ASecondRunCopiesOnlyNewPhotos) {
    fs::path card = folder("card");
    testing::write_card_jpeg(card / "DCIM/100CANON/IMG_0001.JPG", 1);
    testing::write_card_jpeg(card / "DCIM/100CANON/IMG_0002.JPG", 2);
    IngestRequest asked = request({card.string()}, true);
    asked.templates = {"", "{original}", ""};
    run(asked);
    fs::path copy = fs::path(asked.primary) / "IMG_0001.JPG";
    fs::file_time_type first_copy = fs::last_write_time(copy);
    // The second run goes by the record, not by a look into the destination, so this file is not
    // copied again and is still absent from the backup after the third run.
    fs::remove(fs::path(asked.backup) / "IMG_0002.JPG");  // lost from the backup by hand: the record still knows it

    json::Object again = run(asked);
    EXPECT_EQ(again.at("known").to_number<std::int64_t>(), 2);
    // Files known from the record are left out of files_done, unlike those found already in place
    // in a destination.
    EXPECT_EQ(files_done(again, 0), 0);
    EXPECT_EQ(files_done(again, 1), 0);

    testing::write_card_jpeg(card / "DCIM/100CANON/IMG_0003.JPG", 3);
    json::Object third = run(asked);
    EXPECT_EQ(third.at("known").to_number<std::int64_t>(), 2);
    EXPECT_EQ(files_done(third, 0), 1);
    EXPECT_EQ(files_below(asked.primary), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(files_below(asked.backup), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(fs::last_write_time(copy), first_copy);
}

TEST_F(Ingest, ACopyThatReadsBackWrongIsRetriedThenReported) {
    fs::path card = folder("card");
    for (unsigned n = 1; n <= 3; ++n) testing::write_card_jpeg(card / "DCIM/100CANON" / ("IMG_000" + std::to_string(n) + ".JPG"), n);
    IngestRequest asked = request({card.string()});
    asked.templates = {"", "{original}", ""};
    std::map<std::string, int> attempts;
    // Called with the temporary file after it is written and before it is verified. Its name
    // begins with the final one, so the first 12 characters tell which photo it is.
    hooks_.read_back.before_read_back = [&](const fs::path& temporary) {
        std::string name = temporary.filename().string().substr(0, 12);  // "IMG_0002.JPG"
        ++attempts[name];
        // IMG_0002 is damaged only on its first attempt, so the retry succeeds; IMG_0003 is
        // damaged each time and ends up both retried and failed.
        if ((name == "IMG_0002.JPG" && attempts[name] == 1) || name == "IMG_0003.JPG") flip_first_byte(temporary);
    };
    json::Object progress = run(asked);

    fs::path primary(asked.primary);
    EXPECT_EQ(names_of(progress.at("retried")), (std::vector<std::string>{"DCIM/100CANON/IMG_0002.JPG",
                                                                         "DCIM/100CANON/IMG_0003.JPG"}));
    EXPECT_EQ(names_of(progress.at("failed")), std::vector<std::string>{"DCIM/100CANON/IMG_0003.JPG"});
    // One copy and one retry, then the file is given up.
    EXPECT_EQ(attempts["IMG_0003.JPG"], 2);
    // Nothing unverified under any name, final or temporary.
    EXPECT_EQ(files_below(primary), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(bytes_of(primary / "IMG_0002.JPG"), bytes_of(card / "DCIM/100CANON/IMG_0002.JPG"));

    // The failed file is not in the record, so the next run copies it.
    hooks_.read_back = {};
    json::Object next = run(asked);
    EXPECT_EQ(files_done(next), 1);
    EXPECT_EQ(bytes_of(primary / "IMG_0003.JPG"), bytes_of(card / "DCIM/100CANON/IMG_0003.JPG"));
}

TEST_F(Ingest, ADestinationWithoutRoomIsRefusedWithTheFigures) {
    fs::path card = folder("card");
    testing::write_card_jpeg(card / "DCIM/100CANON/IMG_0001.JPG", 1);
    testing::write_card_jpeg(card / "DCIM/100CANON/IMG_0002.JPG", 2);
    // The size of one full copy; two destinations on one file system need twice as much.
    std::uintmax_t needed = fs::file_size(card / "DCIM/100CANON/IMG_0001.JPG") +
                            fs::file_size(card / "DCIM/100CANON/IMG_0002.JPG");
    IngestRequest asked = request({card.string()}, true);
    struct Case {
        std::uintmax_t free;
        bool refused;
    };
    // Primary and backup lie on one file system here, so both copies must fit together.
    for (Case c : {Case{needed - 1, true}, Case{needed + needed / 2, true}, Case{2 * needed, false}}) {
        hooks_.free_space = [&](const fs::path&) { return c.free; };
        if (!c.refused) {
            EXPECT_NO_THROW(plan_ingest(asked, records_, hooks_));
            continue;
        }
        try {
            plan_ingest(asked, records_, hooks_);
            ADD_FAILURE() << "not refused with " << c.free << " bytes free";
        } catch (const InvalidValueError& refusal) {
            std::string message = refusal.what();
            // The message must name both the bytes needed for the two copies together and the
            // bytes free.
            EXPECT_NE(message.find(std::to_string(2 * needed) + " bytes"), std::string::npos) << message;
            EXPECT_NE(message.find(std::to_string(c.free) + " bytes"), std::string::npos) << message;
        }
    }
    // Planning creates no files in the destinations, whether it refuses or accepts.
    EXPECT_TRUE(files_below(asked.primary).empty());
    EXPECT_TRUE(files_below(asked.backup).empty());
}

// A card pulled mid-ingest: the ingest ends with the failure, what it verified keeps its
// final name, nothing is left half written, and the next run copies the rest.
TEST_F(Ingest, APulledCardEndsTheIngestAndTheNextRunCopiesTheRest) {
    fs::path card = folder("card");
    for (unsigned n = 1; n <= 6; ++n) testing::write_card_jpeg(card / "DCIM/100CANON" / ("IMG_000" + std::to_string(n) + ".JPG"), n);
    IngestRequest asked = request({card.string()}, true);
    asked.templates = {"", "{original}", ""};
    fs::path pulled = scratch_.path() / "in the pocket";
    int read_backs = 0;
    hooks_.read_back.before_read_back = [&](const fs::path&) {
        // Read-backs 1 and 2 are the first shot in primary and backup, and the third is the second
        // shot in the primary. The card goes at that moment, so the failure comes with the third
        // shot.
        if (++read_backs == 3) fs::rename(card, pulled);
    };
    // The steps are written out because the copying must throw here, and the job is left
    // unfinished as in a real failure.
    IngestJob job(records_);
    IngestPlan plan = plan_ingest(asked, records_, hooks_);
    job.start(plan.request, plan.totals);
    EXPECT_THROW(copy_shots(plan, records_, job, hooks_), IoError);
    // Two shots: the first in both destinations, the second in the primary and, from what
    // was read before the card went, in the backup.
    EXPECT_EQ(files_below(asked.primary), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(files_below(asked.backup), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));

    // The card returns under its old path, since the request still names that one.
    fs::rename(pulled, card);
    hooks_.read_back = {};
    json::Object rest = run(asked);
    // Two shots are known from the broken run, which leaves four of the six to copy.
    EXPECT_EQ(rest.at("known").to_number<std::int64_t>(), 2);
    EXPECT_EQ(files_done(rest, 0), 4);
    EXPECT_EQ(files_below(asked.backup).size(), 6u);
    EXPECT_EQ(bytes_of(fs::path(asked.backup) / "IMG_0006.JPG"), bytes_of(card / "DCIM/100CANON/IMG_0006.JPG"));
}

// An ingest asked to stop while its second shot lands, on a worker of the job frame;
// answers its progress record once the worker has ended.
json::Object stopped_at_second_shot(const fs::path& records, IngestHooks hooks, const IngestRequest& asked,
                                    const std::function<void()>& stop) {
    int landed = 0;
    // Set on this function's own copy of the hooks, so the caller's set never holds a callback
    // that refers to the local counter.
    hooks.on_primary_file = [&](const fs::path&) {
        if (++landed == 2) stop();
    };
    IngestPlan plan = plan_ingest(asked, records, hooks);
    run_in_background(IngestJob::ingest_frame(), AtStop::Cancel, "Ingest failed: ", [&](const BackgroundJob& frame) {
        IngestJob job(records, frame);
        job.start(plan.request, plan.totals);
        copy_shots(plan, records, job, hooks);
        job.finish();
    });
    // The worker uses this function's plan, hooks and counter by reference, so it must have ended
    // before they go out of scope.
    wait_for_background_jobs();
    return *IngestJob::progress();
}

// Stopping the program ends the ingest after the shot it copies and leaves it to resume,
// as a run cut off would be; the person's cancel ends it for good.
TEST_F(Ingest, StoppingTheProgramLeavesTheIngestToResumeAndACancelDoesNot) {
    fs::path card = folder("card");
    for (unsigned n = 1; n <= 5; ++n) testing::write_card_jpeg(card / "DCIM/100CANON" / ("IMG_000" + std::to_string(n) + ".JPG"), n);
    IngestRequest asked = request({card.string()});
    asked.templates = {"", "{original}", ""};

    json::Object stopped = stopped_at_second_shot(records_, hooks_, asked, [] { stop_background_jobs(std::chrono::milliseconds(0)); });
    // A stopped program and a person's cancel both report "cancelled"; what tells them apart is
    // whether an unfinished ingest is offered afterwards.
    EXPECT_EQ(stopped.at("ingest"), "cancelled");
    EXPECT_EQ(files_below(asked.primary), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    // A new job object finds the request through the records folder, so the offer does not depend
    // on the object that ran the ingest.
    std::optional<IngestRequest> offered = IngestJob(records_).unfinished();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->primary, asked.primary);
    // Runs the request as it was read back, not `asked`, which shows that it was kept completely
    // enough to resume from.
    json::Object rest = run(*offered);
    EXPECT_EQ(rest.at("known").to_number<std::int64_t>(), 2);
    EXPECT_EQ(files_below(asked.primary).size(), 5u);
    EXPECT_FALSE(IngestJob(records_).unfinished());

    for (unsigned n = 6; n <= 8; ++n) testing::write_card_jpeg(card / "DCIM/100CANON" / ("IMG_000" + std::to_string(n) + ".JPG"), n);
    json::Object cancelled = stopped_at_second_shot(records_, hooks_, asked, [] { IngestJob::request_cancel(); });
    EXPECT_EQ(cancelled.at("ingest"), "cancelled");
    // Five files were there from before and two of the three new ones landed ahead of the cancel,
    // so IMG_0008 is missing.
    EXPECT_EQ(files_below(asked.primary).size(), 7u);
    EXPECT_FALSE(IngestJob(records_).unfinished());
}

// A child process runs the ingest and is killed at a random moment; runs are repeated
// until one ends by itself. Every card file must then lie in each destination exactly
// once, verified, and no temporary file may be left.
TEST_F(Ingest, KilledAtRandomMomentsAndResumedEveryFileLandsOnce) {
    fs::path card = folder("card");
    // Maps each content hash to the number of times it should appear in a destination. The photos
    // must differ from one another, or two would fall together under one hash.
    std::map<std::string, int> card_hashes;
    for (unsigned n = 0; n < 36; ++n) {
        fs::path file = card / "DCIM" / (n < 18 ? "100CANON" : "101CANON") / ("IMG_" + std::to_string(1000 + n) + ".JPG");
        testing::write_card_jpeg(file, n, 640, 480, 98);
        card_hashes[hash_of(file)] = 1;
    }
    IngestRequest asked = request({card.string()}, true);
    // The number in the name may come out differently after a resume, which is why the check below
    // goes by content and not by name.
    asked.templates = {"{YYYY}", "{seq:3}-{original}", ""};

    std::random_device seed_source;
    // Drawn anew for each run and printed with the failures, so the same kill moments can be set
    // again. The progress a child makes by then still varies with the machine.
    unsigned seed = seed_source();
    std::mt19937 random(seed);
    // Kills fall between 0 and 0.15 seconds after the fork, so a child may die while still
    // planning or in the middle of a copy.
    std::uniform_int_distribution<int> moment_us(0, 150000);
    int killed = 0;
    for (int round = 0; round < 12; ++round) {
        // The child works on a copy of this process's memory, so all that passes from one round to
        // the next lies on disk: the records and the destinations.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must leave through _exit on either path. Returning or throwing would carry
            // on the test runner in a second process and run the fixture's destructors there.
            try {
                IngestJob job(records_);
                IngestPlan plan = plan_ingest(asked, records_, hooks_);
                job.start(plan.request, plan.totals);
                copy_shots(plan, records_, job, hooks_);
                job.finish();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(moment_us(random)));
        ::kill(child, SIGKILL);
        // Waiting also makes sure the child is gone before the next round starts, so two ingests
        // never write to the same folders at once. Until then its process number stays taken, so
        // the kill above cannot hit another process even if the child has already ended.
        int status = 0;
        ::waitpid(child, &status, 0);
        // True only if the child ended by itself before the signal reached it; its ingest is then
        // complete and no more rounds are needed. Exit status 2 means it threw.
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "seed " << seed;
            break;
        }
        ++killed;
    }
    // Puts the number of kills into the test report, since it differs between runs.
    RecordProperty("killed", killed);
    // Also runs when a child did finish, and then merely finds every file known.
    json::Object last = run(asked);  // the resume that finishes whatever is left
    ASSERT_EQ(last.at("ingest"), "done");
    EXPECT_TRUE(last.at("failed").as_array().empty());

    for (const std::string& destination : {asked.primary, asked.backup}) {
        // Counting per hash lets one comparison catch three faults: a missing file, one that
        // landed twice and one whose bytes match nothing on the card.
        std::map<std::string, int> landed;
        for (const std::string& name : files_below(destination)) {
            EXPECT_FALSE(is_interrupted_write_name(fs::path(name).filename().string())) << name << ", seed " << seed;
            ++landed[hash_of(fs::path(destination) / name)];
        }
        EXPECT_EQ(landed, card_hashes) << destination << ", seed " << seed << ", killed " << killed << " times";
    }
    // One more run must find all 36 in the record, so files that landed before a kill were
    // recorded too.
    EXPECT_EQ(run(asked).at("known").to_number<std::int64_t>(), 36) << "seed " << seed;
}

}  // namespace
}  // namespace orvane
