// The audit's worker program: the pool starts it when it lies beside the executable, and
// it audits a photo exactly as a worker started from the whole program does.
#include "pool/process_pool.hpp"
#include "services/analysis/photo_audit.hpp"
#include "support/face_fixtures.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// This test program is a worker of the audit too, as the application is.
[[maybe_unused]] const bool registered = (register_audit_work(), true);

fs::path own_executable() { return fs::read_symlink("/proc/self/exe"); }

TEST(AuditWorkerProgram, IsChosenWhenItLiesBesideTheExecutableAndCanBeRun) {
    fs::path beside = own_executable().parent_path();
    EXPECT_EQ(pool::worker_program(AUDIT_WORKER_PROGRAM), (beside / AUDIT_WORKER_PROGRAM).string());
    EXPECT_EQ(pool::worker_program("no-such-worker"), own_executable().string());
    // A file of that name that cannot be run is passed over.
    std::string unrunnable = "unrunnable-worker." + std::to_string(::getpid());
    std::ofstream(beside / unrunnable) << "#!/bin/sh\n";
    fs::permissions(beside / unrunnable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(pool::worker_program(unrunnable), own_executable().string());
    fs::remove(beside / unrunnable);
}

std::map<size_t, std::string> pool_answers(const std::vector<std::string>& photos, FaceSearch search, std::string program) {
    std::map<size_t, std::string> answers;
    pool::ProcessPool pool(audit_work(search), 2, std::move(program));
    pool.run(photos, [&](pool::TaskOutcome outcome) { answers[outcome.index] = outcome.result.value_or(outcome.error); });
    return answers;
}

TEST(AuditWorkerProgram, AuditsExactlyAsAWorkerOfTheWholeProgramDoes) {
    std::vector<std::string> photos;
    for (const char* name : {"astronaut.jpg", "coffee.jpg", "sample1.jpg"}) photos.push_back(testing::face_photo(name));
    photos.push_back(testing::image_fixture("raw_preview_portrait.dng"));
    photos.push_back("/no/such/photo.jpg");
    for (FaceSearch search : {FaceSearch::Standard, FaceSearch::Thorough}) {
        std::map<size_t, std::string> answers = pool_answers(photos, search, pool::worker_program(AUDIT_WORKER_PROGRAM));
        std::map<size_t, std::string> own = pool_answers(photos, search, own_executable());
        ASSERT_EQ(answers.size(), photos.size());
        for (size_t i = 0; i < photos.size(); ++i)
            EXPECT_EQ(answers[i], own[i]) << photos[i];
    }
}

}  // namespace
}  // namespace orvane
