#pragma once
// The answer carrying a cached JPEG (a thumbnail or a tile), with headers that let the
// browser keep it for a day without asking again, and the failures of making one mapped
// to their statuses.
#include "api/failure_answers.hpp"
#include "http/message.hpp"

#include <filesystem>
#include <functional>

namespace orvane::api {

// Answers the cache file that `make` finds or makes. The cache's size cap lets another
// request evict a file between its making and its reading here: a file gone by then is
// made once more rather than answered as a missing photo.
http::Response cached_image_answer(const std::function<std::filesystem::path()>& make);

// Runs `answer`: a missing photo answers 404, a bad value 400, an unreadable or
// undecodable photo 500 with the console line "Error generating thumbnail:".
template <class Answer>
http::Response answering_image(Answer answer) {
    return answering({"Error generating thumbnail:", "Thumbnail processing failed: ", std::nullopt, true}, answer);
}

}  // namespace orvane::api
