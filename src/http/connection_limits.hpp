#pragma once
// How long and how many: the bounds on what one client connection may hold.
#include <chrono>
#include <cstddef>

namespace orvane::http {

struct ConnectionLimits {
    size_t workers = 32;                                  // requests served at once
    size_t heavy_requests = 16;                           // of them on routes that decode photos
    std::chrono::milliseconds idle{5000};                 // wait for a connection's next request
    std::chrono::milliseconds head_deadline{5000};        // from a request's first byte to its blank line
    size_t requests_per_connection = 100;                 // then the connection ends
    size_t connections_per_client = 1000;                 // open at once from one address
    std::chrono::milliseconds silence{5000};              // longest pause within a request or answer
    std::chrono::milliseconds request_deadline{20000};    // from a request's first byte to its last
    std::chrono::milliseconds answer_deadline{60000};     // from an answer's first byte to its last
};

}  // namespace orvane::http
