/*
 * Streams one URL into an open file with a libcurl handle made for this call and freed on return
 * or throw. The options bound redirects, connecting and stalling, and a failed transfer becomes an
 * IoError. What was written before a failure stays in the file, which remains the caller's to
 * close.
 */
#include "platform/download.hpp"

#include "failures.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orvane::platform {
namespace {

// A count shorter than the one given makes curl abort the transfer, and download() then raises.
std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

}  // namespace

void download(const std::string& url, std::FILE* file, long connect_seconds, long stall_seconds) {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw IoError("cannot start a download");
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A URL starting with "https:" may not be redirected down to plain http.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, url.rfind("https:", 0) == 0 ? "https" : "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    // An HTTP status of 400 or more fails instead of saving the error page as the file.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, connect_seconds);
    // Less than 1 byte per second over stall_seconds ends the transfer; its total time has no
    // limit.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, stall_seconds);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_to_file);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file);
    CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) throw IoError(error[0] ? error : curl_easy_strerror(code));
}

}  // namespace orvane::platform
