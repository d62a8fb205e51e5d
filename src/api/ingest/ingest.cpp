// /api/ingest: the cards found, the naming preview, the ingest itself (start, progress,
// cancel, resume) and what follows it (deleting the card's files, unmounting it).
#include "api/failure_answers.hpp"
#include "api/router.hpp"
#include "config.hpp"
#include "http/validation.hpp"
#include "services/ingest/ingest_service.hpp"

namespace orvane::api {
namespace {

using models::Presence;

struct IngestBody {
    json::Value sources;
    std::string primary;
    std::string backup;
    std::string folder_template = NameTemplates{}.folder;
    std::string name_template = NameTemplates{}.file;
    std::string job_code;
    std::int64_t first_sequence = 1;
    bool confirm = false;
};

const models::RecordOf<IngestBody>& ingest_body() {
    using R = IngestBody;
    static const models::RecordOf<R> record{
        "IngestRequest",
        {
            {"sources", &R::sources, Presence::Required, "the source folders, a list of texts"},
            {"primary", &R::primary, Presence::Required},
            {"backup", &R::backup},
            {"folder_template", &R::folder_template},
            {"name_template", &R::name_template},
            {"job_code", &R::job_code},
            {"first_sequence", &R::first_sequence},
            {"confirm", &R::confirm, Presence::Defaulted, "deleting the card's files: the photographer agreed"},
        },
    };
    return record;
}

struct UnmountBody {
    std::string path;
};

const models::RecordOf<UnmountBody>& unmount_body() {
    static const models::RecordOf<UnmountBody> record{"UnmountRequest", {{"path", &UnmountBody::path, Presence::Required}}};
    return record;
}

IngestRequest ingest_request(const IngestBody& body) {
    IngestRequest request;
    if (!body.sources.is_array()) throw HttpError(400, "sources must be a list of folders.");
    for (const json::Value& source : body.sources.get_array()) {
        if (!source.is_string()) throw HttpError(400, "sources must be a list of folders.");
        request.sources.emplace_back(source.get_string());
    }
    request.primary = body.primary;
    request.backup = body.backup;
    request.templates = NameTemplates{body.folder_template, body.name_template, body.job_code};
    request.first_sequence = body.first_sequence;
    return request;
}

IngestRequest request_of(const http::Request& request) { return ingest_request(http::body_record(request, ingest_body())); }

constexpr FailureAnswers ANSWERS{"Error in /ingest route:", "Ingest failed: ", 409};

}  // namespace

http::Router ingest_router() {
    auto service = std::make_shared<IngestService>(config::paths().appdata_dir / "ingest");
    http::Router router("/ingest");
    router.get("/sources", [](const http::Request&) {
        return answering(ANSWERS, [] { return http::Response::json(json::Object{{"sources", IngestService::sources()}}); });
    });
    router.post("/preview", [service](const http::Request& request) {
        IngestRequest ingest = request_of(request);
        return answering(ANSWERS, [&] { return http::Response::json(service->preview(ingest)); });
    });
    router.post("/start", [service](const http::Request& request) {
        IngestRequest ingest = request_of(request);
        answering(ANSWERS, [&] { service->start(ingest); });
        return http::Response::success("Ingest started.");
    });
    router.get("/status", [service](const http::Request&) { return http::Response::json(service->status()); });
    router.post("/cancel", [](const http::Request&) {
        if (!IngestService::cancel()) throw HttpError(409, "No ingest is running.");
        return http::Response::success("Ingest cancellation requested.");
    });
    router.post("/resume", [service](const http::Request&) {
        answering(ANSWERS, [&] { service->resume(); });
        return http::Response::success("Ingest resumed.");
    });
    router.post("/delete-sources", [service](const http::Request& request) {
        IngestBody body = http::body_record(request, ingest_body());
        if (!body.confirm) throw HttpError(400, "Deleting the card's files needs confirm: true.");
        IngestRequest ingest = ingest_request(body);
        return answering(ANSWERS, [&] {
            std::size_t deleted = service->delete_sources(ingest);
            return http::Response::json(json::Object{{"status", "success"}, {"deleted", static_cast<std::int64_t>(deleted)}});
        });
    });
    router.post("/unmount", [](const http::Request& request) {
        UnmountBody body = http::body_record(request, unmount_body());
        answering(FailureAnswers{ANSWERS.line, ANSWERS.prefix, 409, true}, [&] { IngestService::unmount(body.path); });
        return http::Response::success("Volume unmounted.");
    });
    return router;
}

}  // namespace orvane::api
