#pragma once
// A connection of our own to a server, for requests the client library will not send
// (a length announced but not sent, a body written straight from memory, a request
// trickled a byte at a time).
#include <chrono>
#include <string>
#include <string_view>

namespace orvane::testing {

class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Writes what it can; a server that closes the connection early stops the writing.
    void write(std::string_view bytes);
    // Everything the server sends until it closes the connection or falls silent.
    std::string read_all();
    // What the server sends until the end of one answer's head (a blank line), or the
    // connection closes or falls silent.
    std::string read_head();
    void finish_writing();
    // Whether the server has ended the connection, waiting at most `patience` for it to.
    bool ended_within(std::chrono::milliseconds patience);

private:
    int socket_;
    bool connected_ = false;
};

}  // namespace orvane::testing
