#pragma once
// A streamed answer (Response::stream) on cpp-httplib: chunked, written by the answer's
// own function on the request's server thread, and ended once the function returns.
#include "http/message.hpp"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>

namespace orvane::http {

// `stopping` must outlive the answer; once it is set, the sink's writes fail.
void stream_answer(httplib::Response& out, const std::string& type, std::function<void(StreamSink&)> body,
                   const std::atomic<bool>& stopping);

}  // namespace orvane::http
