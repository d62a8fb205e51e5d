#pragma once
// The answer carrying a cached JPEG (a thumbnail or a tile), with headers that let the
// browser keep it for a day without asking again, and the failures of making one mapped
// to their statuses.
#include "api/failure_log.hpp"
#include "failures.hpp"
#include "http/message.hpp"

#include <filesystem>

namespace orvane::api {

http::Response cached_image_answer(const std::filesystem::path& cache_file);

// Runs `answer`: a missing photo answers 404, a bad value 400, an unreadable or
// undecodable photo 500 with the console line "Error generating thumbnail:".
template <class Answer>
http::Response answering_image(Answer answer) {
    try {
        return answer();
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const InvalidValueError& failure) {
        throw HttpError(400, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure("Error generating thumbnail:", "Thumbnail processing failed: ", failure);
    } catch (const RuntimeFailure& failure) {
        raise_server_failure("Error generating thumbnail:", "Thumbnail processing failed: ", failure);
    }
}

}  // namespace orvane::api
