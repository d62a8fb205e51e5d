// One client connection as the server's stream: it sends without Nagle's wait, and an
// answer's head held back for its body still reaches the client when no body follows.
#include "http/connection_stream.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace orvane {
namespace {

// A loopback TCP connection: the client's socket and the server's accepted one.
struct SocketPair {
    SocketPair() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval patience{30, 0};  // a byte that never comes fails the test instead of hanging it
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~SocketPair() { ::close(client); }

    // What the client receives, up to `size` bytes.
    std::string received(size_t size) const {
        std::string text;
        char buffer[256];
        while (text.size() < size) {
            ssize_t got = ::recv(client, buffer, std::min(sizeof buffer, size - text.size()), 0);
            if (got <= 0) break;
            text.append(buffer, size_t(got));
        }
        return text;
    }

    int client = -1;
    int server = -1;  // owned by the stream made of it
};

int no_delay(int socket) {
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value;
}

TEST(ConnectionStream, SendsWithoutNaglesWait) {
    SocketPair sockets;
    ASSERT_GE(sockets.server, 0);
    ASSERT_EQ(no_delay(sockets.server), 0);
    http::ConnectionStream stream(sockets.server, http::ConnectionLimits{});
    EXPECT_NE(no_delay(sockets.server), 0);
}

TEST(ConnectionStream, AHeldHeadGoesWithItsBodyOrAlone) {
    SocketPair sockets;
    ASSERT_GE(sockets.server, 0);
    http::ConnectionStream stream(sockets.server, http::ConnectionLimits{});
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
    EXPECT_EQ(stream.write(head.data(), head.size()), ssize_t(head.size()));
    EXPECT_EQ(stream.write("body", 4), 4);
    EXPECT_EQ(sockets.received(head.size() + 4), head + "body");

    // An answer without a body: its head goes once the answer is finished.
    stream.start_request();
    const std::string bare = "HTTP/1.1 204 No Content\r\n\r\n";
    stream.write(bare.data(), bare.size());
    EXPECT_TRUE(stream.finish_answer());
    EXPECT_EQ(sockets.received(bare.size()), bare);
}

}  // namespace
}  // namespace orvane
