// The network room client against a scripted loopback server that joins it
// properly and then sends something broken: the connection ends with a
// logged error and the lost-connection outcome, and the board keeps the last
// good state.
#include <utility>  // before asio

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/http/curl_client.h"
#include "net_test_support.h"
#include "platform/net/network_room_client.h"
#include "tests/support/harness.h"

namespace orvistar::platform::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using testing::FromHex;

// Answers the matchmaking request, then on the WebSocket sends the captured
// join and full state, then `bad`. Refuses every later connection.
class ScriptedServer {
public:
    // Port 0 lets the system choose a free port, which the test then reads through port().
    explicit ScriptedServer(Bytes bad)
        : bad_(std::move(bad)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        const auto session = testing::ReadJsonFile("named/index.json");
        join_ = FromHex(session[3]["hex"].AsString());
        state_ = FromHex(session[4]["hex"].AsString());
        // The thread starts last, once the frames are loaded and every member is initialised,
        // including the flags declared after thread_ that Serve reads.
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        // The worker may be blocked in accept, which the flag alone cannot end. The flag is set
        // first, then a throwaway connection wakes accept, and Serve returns before treating it as
        // a client. The join must follow, since destroying a running std::thread terminates the
        // process.
        stopping_ = true;
        boost::system::error_code ignored;
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    int port() const { return acceptor_.local_endpoint().port(); }
    int sockets() const { return sockets_; }

private:
    void Serve() {
        while (!stopping_) {
            tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec || stopping_) return;
            ++sockets_;
            try {
                beast::flat_buffer buffer;
                http::request<http::string_body> request;
                http::read(socket, buffer, request);
                // Matchmaking and the WebSocket arrive on the same port, so the request itself
                // decides. A plain one gets the fixed seat reply, and continue then closes the
                // socket by ending its scope.
                if (!websocket::is_upgrade(request)) {
                    http::response<http::string_body> reply{http::status::ok, request.version()};
                    reply.set(http::field::content_type, "application/json");
                    reply.body() = R"({"name":"ludo","sessionId":"s1","roomId":"r1","processId":"p1"})";
                    reply.prepare_payload();
                    http::write(socket, reply);
                    continue;
                }
                // Only the first upgrade is served. Closing later ones before the handshake makes
                // the client's reconnect try fail, which is what leads to the final leave.
                if (upgrades_++ > 0) continue;  // later tries are dropped at once
                websocket::stream<tcp::socket> ws(std::move(socket));
                ws.binary(true);
                // The upgrade request has already been read from the socket, so it is handed to
                // accept instead of being read again.
                ws.accept(request);
                ws.write(asio::buffer(join_));
                beast::flat_buffer ack;
                // The state is held back until the client has answered the join with a message of
                // its own.
                ws.read(ack);
                ws.write(asio::buffer(state_));
                ws.write(asio::buffer(bad_));
                // Reading on keeps the connection open from this side, so it is the client that
                // ends it. The read then throws, and the outer loop goes back to accepting.
                for (;;) ws.read(ack);
            } catch (const std::exception&) {
                // the client went away
            }
        }
    }

    Bytes bad_, join_, state_;
    // The acceptor is built on the io_context, so io_ has to be declared before it.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sockets_{0};
    // Only the Serve thread touches this counter, so it is a plain int; the two above are shared
    // with the test's thread and are atomic.
    int upgrades_ = 0;
};

// Real sockets and threads are involved, so the limit is wall-clock time. Each round steps the
// harness and sleeps a millisecond to let the network threads work; false means the time ran out.
bool Pump(testsupport::Harness& h, const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Bytes Oversized() {
    Bytes b = FromHex("0da3626967c5ffff");  // "big" with a 64 KiB bin payload
    // The 8 header bytes plus 65535 payload bytes make 65543, far above the 4096 limit set in the
    // test.
    b.resize(b.size() + 0xffff, 7);
    return b;
}

TEST(NetworkRoomBadInput, EndsTheConnectionWithALoggedErrorAndKeepsTheLastGoodState) {
    struct Case {
        const char* what;
        Bytes bad;
        // A part of the expected log text, searched for among the error entries.
        const char* logged;
    };
    const Case cases[] = {
        {"malformed frame", FromHex("1f00"), "unknown frame code 31"},
        {"unknown type id", FromHex("0fff018005a17809d563"), "unknown type id"},
        {"truncated patch", FromHex("0f80a97761"), "truncated"},
        {"unreadable message payload", FromHex("0da3666f6fc1"), "message \"foo\""},
        {"oversized message", Oversized(), "larger than 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Harness h;
        // The matchmaking request goes over real HTTP to the scripted server, so a working client
        // has to be in place.
        engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
        NetworkRoomOptions options;
        // One try with a 10 ms minimum backoff keeps the retry phase short in real time.
        options.reconnectTries = 1;
        options.backoffMinSeconds = 0.01;
        options.maxMessageBytes = 4096;
        NetworkRoomService::Install(options);
        engine::LogCapture logs;
        ScriptedServer server(c.bad);

        auto client = CreateRoomClient("ws://127.0.0.1:" + std::to_string(server.port()));
        auto join = client->JoinOrCreate("ludo", {{"matchKey", std::string("k")}});
        ASSERT_TRUE(Pump(h, [&] { return join.IsCompleted(); }));
        ASSERT_TRUE(join.IsCompletedSuccessfully()) << join.Error();
        RoomPtr room = join.Result();
        std::vector<int> drops, leaves;
        // No step runs between the end of the join and these registrations.
        room->OnDrop([&](int code) { drops.push_back(code); });
        room->OnLeave([&](int code) { leaves.push_back(code); });
        ASSERT_TRUE(Pump(h, [&] { return !leaves.empty(); }));

        // The broken frame first counts as an abnormal drop. The single retry is then refused, so
        // the room is left with the retry-failed code, one entry in each list.
        EXPECT_EQ(drops, std::vector<int>{kCloseAbnormal});
        EXPECT_EQ(leaves, std::vector<int>{kCloseRetryFailed});
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, c.logged));
        ASSERT_TRUE(room->State());
        // The name comes from the full state sent before the broken frame, so neither the bad data
        // nor the lost connection cleared it.
        EXPECT_EQ((*room->State())["seats"]["O4HP2Ixfe"]["displayName"].AsString(), "Alice");
        EXPECT_FALSE(room->Connected());
    }
}

TEST(NetworkRoomEndpoint, OnlyLoopbackMayGoWithoutTls) {
    struct Case {
        const char* url;
        bool ok;
        bool secure;
    };
    for (const Case& c : {Case{"wss://rooms.example.com", true, true}, Case{"ws://127.0.0.1:2567", true, false},
                          Case{"ws://127.5.0.1:1", true, false}, Case{"ws://localhost:2567", true, false},
                          Case{"ws://[::1]:2567/rooms/", true, false}, Case{"ws://rooms.example.com", false, false},
                          Case{"ws://10.0.0.2:2567", false, false}, Case{"http://127.0.0.1", false, false},
                          Case{"wss://user@host", false, true}, Case{"wss://host:99999", false, true}}) {
        SCOPED_TRACE(c.url);
        const auto e = ParseEndpoint(c.url);
        // An empty error is how ParseEndpoint signals success; the secure flag is compared only
        // for accepted addresses.
        EXPECT_EQ(e.error.empty(), c.ok) << e.error;
        if (c.ok) {
            EXPECT_EQ(e.secure, c.secure);
        }
    }
    // The colons inside the brackets are not taken for the port separator, and the trailing slash
    // is removed from the path.
    EXPECT_EQ(ParseEndpoint("ws://[::1]:2567/rooms/").path, "/rooms");
    // With no port given, wss falls back to 443.
    EXPECT_EQ(ParseEndpoint("wss://rooms.example.com").port, "443");
}

}  // namespace
}  // namespace orvistar::platform::net
