#pragma once
// How an endpoint answers the failures of its work: a missing file or folder 404, a bad
// value 400, any other file failure the server's own (its console report and 500); and
// how one working on a project document answers a document it cannot read.
#include "api/failure_log.hpp"
#include "failures.hpp"
#include "json/json.hpp"
#include "services/project/document_store.hpp"

#include <optional>
#include <string_view>

namespace orvane::api {

struct FailureAnswers {
    std::string_view line;              // the console line of a 500
    std::string_view prefix;            // the 500 answer's detail, followed by the failure's text
    std::optional<int> already_exists;  // its status where the route answers it apart
    bool runtime_failures = false;      // a runtime failure (a decoder's) is the server's too
};

// Runs `work`, answering its failures as `answers` says; others reach the global handler.
template <class Work>
auto answering(const FailureAnswers& answers, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const AlreadyExistsError& failure) {
        if (!answers.already_exists) raise_server_failure(answers.line, answers.prefix, failure);
        throw HttpError(*answers.already_exists, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(answers.line, answers.prefix, failure);
    } catch (const InvalidValueError& failure) {
        throw HttpError(400, failure.what());
    } catch (const RuntimeFailure& failure) {
        if (!answers.runtime_failures) throw;
        raise_server_failure(answers.line, answers.prefix, failure);
    }
}

// A project document that cannot be read, or does not parse, is the server's failure:
// `line` on the console and 500 with `prefix` followed by the failure's text. A document
// that is not there (a project moved meanwhile) answers 404.
template <class Work>
auto answering_document_failures(std::string_view line, std::string_view prefix, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const MissingDocument& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(line, prefix, failure);
    } catch (const json::SyntaxError& failure) {
        raise_server_failure(line, prefix, failure);
    }
}

}  // namespace orvane::api
