#include "services/project/document_store.hpp"

#include "json/file_identity.hpp"
#include "json/safe_write.hpp"
#include "services/project/project_service.hpp"

#include <cstdint>
#include <map>
#include <random>

namespace orvane {
namespace fs = std::filesystem;

std::mutex project_write_lock;

namespace {

// Everything below is guarded by the project document lock.

struct FileState {
    json::FileIdentity identity;
    std::uint64_t generation = 0;
};

struct KeptDocument {
    fs::path file;
    std::uint64_t generation = 0;
    json::Value document;
};

std::uint64_t last_generation = 0;

std::map<fs::path, FileState>& states() {
    static std::map<fs::path, FileState> known;
    return known;
}

std::optional<KeptDocument>& kept() {
    static std::optional<KeptDocument> document;
    return document;
}

// Drawn once per run, so that a revision answered by an earlier run never matches.
const std::string& run_token() {
    static const std::string token = [] {
        std::random_device source;
        std::uint64_t drawn = (std::uint64_t(source()) << 32) | source();
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(drawn));
        return std::string(text);
    }();
    return token;
}

std::string revision_text(std::uint64_t generation) { return run_token() + "-" + std::to_string(generation); }

// A file this process has not written, or that another program has replaced since, gets
// a generation of its own.
std::optional<std::uint64_t> current_generation(const fs::path& file) {
    std::optional<json::FileIdentity> identity = json::identity_of(file);
    if (!identity) {
        states().erase(file);
        return std::nullopt;
    }
    FileState& state = states()[file];
    if (state.generation == 0 || state.identity != *identity) state = FileState{*identity, ++last_generation};
    return state.generation;
}

std::function<void(const fs::path& file)>& written_listener() {
    static std::function<void(const fs::path& file)> listener;
    return listener;
}

std::uint64_t write_held(const fs::path& file, const json::Value& document) {
    json::FileIdentity written = json::write_json_holding_lock(file, document);
    FileState& state = states()[file];
    state = FileState{written, ++last_generation};
    if (written_listener()) written_listener()(file);
    return state.generation;
}

json::Value current_document(const fs::path& file) {
    std::optional<KeptDocument> last = std::move(kept());
    kept().reset();
    if (last && last->file == file && current_generation(file) == last->generation) return std::move(last->document);
    return ProjectService::read_document(file);
}

std::optional<std::string> revision_held(const fs::path& file) {
    std::optional<std::uint64_t> generation = current_generation(file);
    if (!generation) return std::nullopt;
    return revision_text(*generation);
}

}  // namespace

std::optional<std::string> document_revision(const fs::path& file) {
    std::lock_guard guard(project_write_lock);
    return revision_held(file);
}

DocumentEdit edit_document(const fs::path& file, const std::function<void(json::Object& document)>& change) {
    return move_document(file, file, change);
}

DocumentEdit move_document(const fs::path& from, const fs::path& to,
                           const std::function<void(json::Object& document)>& change) {
    std::lock_guard guard(project_write_lock);
    std::string previous = revision_held(from).value_or("");
    json::Value document = current_document(from);
    change(document.get_object());
    std::uint64_t generation = write_held(to, document);
    kept() = KeptDocument{to, generation, std::move(document)};
    return {std::move(previous), revision_text(generation)};
}

void look_at_document(const fs::path& file, const std::function<void(const json::Object& document)>& look) {
    std::lock_guard guard(project_write_lock);
    json::Value document = current_document(file);
    look(document.get_object());
    kept() = KeptDocument{file, current_generation(file).value_or(0), std::move(document)};
}

void on_document_written(std::function<void(const fs::path& file)> listener) {
    std::lock_guard guard(project_write_lock);
    written_listener() = std::move(listener);
}

std::string replace_document(const fs::path& file, const json::Value& document,
                             const std::optional<RevisionCondition>& condition) {
    std::lock_guard guard(project_write_lock);
    if (condition && !meets(*condition, revision_held(file)))
        throw RevisionConflict("The project has changed since it was loaded: load it again and repeat the change.");
    if (kept() && kept()->file == file) kept().reset();
    return revision_text(write_held(file, document));
}

}  // namespace orvane
