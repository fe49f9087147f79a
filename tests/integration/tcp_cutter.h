#pragma once
// A loopback TCP forwarder that can cut every connection through it at
// once, as a lost network would, while still accepting new ones.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvistar::integration {

class TcpCutter {
public:
    explicit TcpCutter(int targetPort);
    ~TcpCutter();
    int port() const { return port_; }
    void CutAll();

private:
    void Accept();
    void Forward(int client);

    int target_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> pumps_;
};

}  // namespace orvistar::integration
