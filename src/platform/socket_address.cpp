/*
 * Turns the address of either end of a socket into text and a port number, on POSIX systems and
 * Windows alike. Both public functions pass the system call that fetches their end to one shared
 * routine, which reads the result as IPv4 or IPv6 by its family.
 */
#include "platform/sockets.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketLength = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
using SocketLength = socklen_t;
#endif

namespace orvane::platform {
namespace {

using GetName = int (*)(decltype(socket(0, 0, 0)), sockaddr*, SocketLength*);

void address_of(int socket, GetName get_name, std::string& ip, int& port) {
    sockaddr_storage address{};
    SocketLength length = sizeof address;
    // The cast gives each system its own socket type, int or SOCKET. On failure `ip` and `port`
    // keep the caller's values.
    if (get_name(decltype(::socket(0, 0, 0))(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        // Ports arrive in network byte order: 8080 is the bytes 1F 90, which a little-endian
        // machine would read as 36895 without ntohs.
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace

void peer_address(int socket, std::string& ip, int& port) { address_of(socket, ::getpeername, ip, port); }

void local_address(int socket, std::string& ip, int& port) { address_of(socket, ::getsockname, ip, port); }

}  // namespace orvane::platform
