/*
 * Forwards loopback connections to a target port and can break all of them on demand. An acceptor
 * thread gives each client a pump thread, which connects to the target and copies bytes both ways
 * until a side ends, a cut comes or the object is destroyed. The socket and thread lists are
 * shared under one mutex.
 */
#include "tests/integration/tcp_cutter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvistar::integration {

namespace {
sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}
}  // namespace

TcpCutter::TcpCutter(int targetPort) : target_(targetPort) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    auto addr = Loopback(0);
    socklen_t len = sizeof addr;
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

TcpCutter::~TcpCutter() {
    // The acceptor is joined before `pumps_` is walked without the lock, as only Accept adds to
    // it.
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    CutAll();
    for (auto& t : pumps_) t.join();
}

void TcpCutter::CutAll() {
    std::lock_guard lock(mutex_);
    // Shut down, not closed: the pump wakes, sees the end of the stream and closes its own
    // descriptors.
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
}

void TcpCutter::Accept() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        pumps_.emplace_back([this, client] { Forward(client); });
    }
}

void TcpCutter::Forward(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    auto addr = Loopback(target_);
    if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(server);
        close(client);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[16384];
    bool open = true;
    while (open) {
        if (poll(fds, 2, 100) < 0) break;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // Index 1 - i is the other side. End of stream, an error or a short write ends both
            // directions.
            if (n <= 0 || write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) != n) open = false;
        }
        if (stopping_) open = false;
    }
    {
        std::lock_guard lock(mutex_);
        // Removed before the close, so CutAll cannot hit a descriptor number that has been reused.
        std::erase(sockets_, client);
        std::erase(sockets_, server);
    }
    close(client);
    close(server);
}

}  // namespace orvistar::integration
