#pragma once
// A page's server-sent event stream, read on a thread of its own, for the API tests.
#include "json/json.hpp"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace orvane::testing {

class EventReader {
public:
    EventReader(int port, const std::string& path) : client_("127.0.0.1", port) {
        reader_ = std::thread([this, path] {
            client_.Get(path, [this](const char* data, size_t length) {
                std::lock_guard guard(lock_);
                text_.append(data, length);
                arrived_.notify_all();
                return true;
            });
        });
    }
    ~EventReader() {
        client_.stop();
        reader_.join();
    }

    // The data of the next event of that name, parsed; null when none came in a minute.
    json::Value next(const std::string& name) {
        std::unique_lock guard(lock_);
        std::string head = "event: " + name + "\ndata: ";
        std::size_t found = std::string::npos;
        arrived_.wait_for(guard, std::chrono::minutes(1), [&] {
            found = text_.find(head, read_);
            return found != std::string::npos && text_.find("\n\n", found + head.size()) != std::string::npos;
        });
        if (found == std::string::npos) return nullptr;
        std::size_t start = found + head.size();
        std::size_t end = text_.find("\n\n", start);
        if (end == std::string::npos) return nullptr;
        read_ = end + 2;
        return json::parse(text_.substr(start, end - start));
    }

private:
    httplib::Client client_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::string text_;
    std::size_t read_ = 0;
    std::thread reader_;
};

}  // namespace orvane::testing
