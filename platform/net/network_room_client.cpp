// [SECTION] endpoints   [SECTION] main-thread room   [SECTION] worker connection
// [SECTION] client and service
#include "platform/net/network_room_client.h"

#include <utility>  // before asio

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/http/http.h"
#include "engine/http/runtime_link.h"
#include "engine/json/json.h"
#include "platform/net/schema_decoder.h"
#include "platform/net/wire.h"

namespace orvistar::platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

namespace engine_http = ::engine::http;
using ::engine::Task;
using ::engine::TaskCompletionSource;

// Colyseus close codes beside the app's own.
constexpr int kServerShutdown = 4001;
constexpr int kServerWithError = 4002;
constexpr int kServerFailedToReconnect = 4003;
constexpr int kServerMayReconnect = 4010;

// ============================================================ [SECTION] endpoints

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    boost::system::error_code ec;
    auto address = asio::ip::make_address_v4(std::string(host), ec);
    return !ec && (address.to_uint() >> 24) == 127;
}

Endpoint ParseEndpoint(std::string_view url) {
    Endpoint e;
    std::string_view rest;
    if (url.starts_with("wss://")) {
        e.secure = true;
        rest = url.substr(6);
    } else if (url.starts_with("ws://")) {
        rest = url.substr(5);
    } else {
        e.error = "The room server address must start with wss://.";
        return e;
    }
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    while (path.ends_with('/')) path.remove_suffix(1);
    if (authority.find('@') != std::string_view::npos || path.find_first_of("?#") != std::string_view::npos) {
        e.error = "The room server address is not a plain host address.";
        return e;
    }
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            e.error = "The room server address is malformed.";
            return e;
        }
        // The brackets come off an IPv6 host, whose colons would otherwise be taken for a port
        // separator; HostForUrl puts them back for URLs.
        e.host = std::string(authority.substr(1, close - 1));
        authority.remove_prefix(close + 1);
        if (authority.starts_with(':')) e.port = std::string(authority.substr(1));
    } else {
        const size_t colon = authority.rfind(':');
        e.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) e.port = std::string(authority.substr(colon + 1));
    }
    if (e.port.empty()) e.port = e.secure ? "443" : "80";
    const bool digits = std::all_of(e.port.begin(), e.port.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The order of these tests matters: stoi sees only one to five digits, so it can neither throw
    // nor overflow, and 65536 is then refused by value.
    if (e.host.empty() || !digits || e.port.size() > 5 || std::stoi(e.port) > 65535) {
        e.error = "The room server address is malformed.";
        return e;
    }
    e.path = std::string(path);
    if (!e.secure && !IsLoopbackHost(e.host))
        e.error = "Only wss:// room server addresses are allowed off this machine.";
    return e;
}

namespace {

std::string HostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string HttpBase(const Endpoint& e) {
    return std::string(e.secure ? "https://" : "http://") + HostForUrl(e.host) + ":" + e.port + e.path;
}

// The server's hint that the client may reconnect is treated as an ordinary abnormal drop: 4010
// becomes kCloseAbnormal, which the onDrop handlers then see. Other codes pass unchanged.
int MapDropCode(int code) { return code == kServerMayReconnect ? kCloseAbnormal : code; }

// ============================================================ [SECTION] main-thread room

// The room as the app sees it. Lives on the main thread; the worker reaches
// it only through posted work, which finds it gone once it was destroyed.
struct RoomCore {
    std::string id;
    std::optional<ReconnectionToken> token;
    std::shared_ptr<const ::engine::json::Value> state;
    std::uint64_t version = 0;
    // `connected` turns false on a drop and true again with the next join; `left` is final, and it
    // is what the guards in this struct and in NetworkRoom test.
    bool connected = false;
    bool left = false;
    std::vector<TaskCompletionSource<void>> firstState;
    std::vector<TaskCompletionSource<void>> leaves;

    struct Handler {
        int id;
        std::string type;
        Room::MessageHandler fn;
    };
    std::vector<Handler> handlers;
    std::vector<std::pair<int, std::function<void(int)>>> onLeave, onDrop;
    std::vector<std::pair<int, std::function<void()>>> onReconnect;
    RoomHooks hooks;
    int nextId = 1;

    // A text that cannot be parsed leaves the old state and version in place. Each good one
    // becomes a new object, so a pointer the app took from State() earlier keeps its contents.
    void SetState(std::string json) {
        auto parsed = ::engine::json::Parse(json);
        if (!parsed.ok) return;
        state = std::make_shared<const ::engine::json::Value>(std::move(parsed.value));
        ++version;
        auto waiting = std::move(firstState);
        firstState.clear();
        for (auto& t : waiting) t.TrySetResult();
    }
    void Dispatch(const std::string& type, const std::optional<std::string>& json) {
        if (left) return;
        ::engine::json::Value payload;
        if (json) {
            auto parsed = ::engine::json::Parse(*json);
            if (parsed.ok) payload = std::move(parsed.value);
        }
        // Copied: a handler may remove itself or others.
        std::vector<std::pair<int, Room::MessageHandler>> matching;
        for (const auto& h : handlers)
            if (h.type == type) matching.emplace_back(h.id, h.fn);
        for (auto& [hid, fn] : matching) {
            // Looked up again by id before each call, because an earlier handler may have removed
            // this one or left the room. A handler added meanwhile is not in the copy and waits
            // for the next message.
            const bool live =
                std::any_of(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.id == hid; });
            if (live && !left) fn(payload);
        }
        if (hooks.message && !left) hooks.message(type, payload);
    }
    // The list is passed by value, so a handler may add or remove handlers while it is walked.
    // Unlike Dispatch, this does not look again: one removed during the round still gets this
    // call.
    template <class List, class... A>
    static void Raise(List list, A... args) {
        for (auto& [hid, fn] : list) fn(args...);
    }
    void Left(int code) {
        // The first end wins, and the flag is set before any handler runs, so a handler that sends
        // or leaves again sees a room that is over. Handlers run first, then the hook, and only
        // then do waiting Leave tasks complete.
        if (left) return;
        left = true;
        connected = false;
        auto list = onLeave;
        Raise(list, code);
        auto hook = std::move(hooks.leave);
        hooks = {};
        if (hook) hook(code);
        handlers.clear();
        onLeave.clear();
        onDrop.clear();
        onReconnect.clear();
        for (auto& t : firstState) t.TrySetException("The room was left before its first state arrived.");
        firstState.clear();
        for (auto& t : leaves) t.TrySetResult();
        leaves.clear();
    }
};

// ============================================================ [SECTION] worker connection

struct Target {
    Endpoint endpoint;
    std::string path;  // /processId/roomId
    std::string sessionId;
};

// One room's WebSocket on its own worker thread and io_context.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Run drives the whole life: it calls Session for each connection, Session opens the stream,
    // and Talk reads frames until the end, with Handle acting on each. Send, Leave and Stop come
    // from outside and post their work to io_, so the worker-only fields need no lock; results go
    // the other way through link_. Start needs the object to be owned by a shared_ptr already and
    // may be called only once.
    Connection(NetworkRoomOptions options, Target target, std::shared_ptr<engine_http::RuntimeLink> link,
               std::weak_ptr<RoomCore> core)
        : options_(options),
          target_(std::move(target)),
          link_(std::move(link)),
          core_(std::move(core)),
          ssl_(asio::ssl::context::tls_client) {
        ssl_.set_default_verify_paths();
        ssl_.set_verify_mode(asio::ssl::verify_peer);
    }

    // `reconnectionToken` set: the first connection takes a seat back by
    // token (a fresh client, so the reflection is sent again).
    void Start(std::string reconnectionToken, TaskCompletionSource<RoomPtr> joined, RoomPtr room) {
        token_ = std::move(reconnectionToken);
        joined_ = std::move(joined);
        // Room and connection now own each other. This is needed while the join runs, when nobody
        // else may hold the room, and ReleaseRoom breaks the loop.
        room_ = std::move(room);
        auto self = shared_from_this();
        // Run is queued before the thread starts, so the fields set above need no lock. The
        // thread's lambda holds `self`, which keeps this object alive for Run, a coroutine that
        // only has `this`.
        asio::co_spawn(io_, Run(), asio::detached);
        thread_ = std::thread([self] { self->io_.run(); });
    }

    // Ends everything and joins the worker (from the main thread; a last
    // reference dropped on the worker itself lets it run out instead).
    void Stop() {
        // The socket and timers are touched only on the worker's thread, so even the stop is
        // posted. Dropping work_ and stopping io_ makes run() return, which the join below waits
        // for.
        asio::post(io_, [self = shared_from_this()] {
            self->stopping_ = true;
            self->CloseSocket();
            self->retryTimer_.cancel();
            self->leaveTimer_.cancel();
            self->work_.reset();
            self->io_.stop();
        });
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

    void Send(Bytes bytes, TaskCompletionSource<void> done) {
        asio::post(io_, [self = shared_from_this(), bytes = std::move(bytes), done]() mutable {
            // No writer means no open connection: the message fails now and is not kept for a
            // reconnection.
            if (!self->writer_) {
                done.TrySetException("Not connected to the room server.");
                return;
            }
            self->queue_.push_back({std::move(bytes), std::move(done)});
            self->Pump();
        });
    }

    void Leave(bool consented) {
        asio::post(io_, [self = shared_from_this(), consented] {
            self->leaving_ = true;
            // The code is remembered because Run reports it to the app in place of whatever code
            // the socket ends with.
            self->leaveCode_ = consented ? kCloseConsented : kCloseNormal;
            if (!self->writer_) {  // between connections: no-one to tell
                self->retryTimer_.cancel();
                return;
            }
            if (consented) {
                self->queue_.push_back({EncodeLeave(), {}});
                self->Pump();
            } else if (self->closer_) {
                self->closer_(websocket::close_code::normal);
            }
            // The server is expected to close its end after a leave. If it does not do so in time,
            // closing the socket makes the pending read fail, and Run still reports the leave
            // code.
            self->leaveTimer_.expires_after(
                std::chrono::milliseconds(static_cast<long>(self->options_.leaveTimeoutSeconds * 1000)));
            self->leaveTimer_.async_wait([self](boost::system::error_code ec) {
                if (!ec) self->CloseSocket();
            });
        });
    }

private:
    struct Outgoing {
        Bytes bytes;
        std::optional<TaskCompletionSource<void>> done;
    };
    // Left is final, Dropped may be followed by a reconnection, and Refused means that retrying is
    // pointless. Run chooses its next step from these.
    enum class End { Left, Dropped, Refused };
    struct SessionResult {
        End end = End::Dropped;
        int code = kCloseAbnormal;
        bool joined = false;
        std::string message;
    };

    void Post(std::function<void(RoomCore&)> work) {
        // The lock both tests that the room still exists and keeps its core alive while the work
        // runs, even if a handler drops the last reference to the room.
        link_->Post([core = core_, work = std::move(work)] {
            if (auto c = core.lock()) work(*c);
        });
    }
    void PostLog(int level, std::string text) {
        link_->Post([level, text = std::move(text)] {
            if (level == 2)
                ::engine::LogError(text);
            else if (level == 1)
                ::engine::LogWarning(text);
            else
                ::engine::Log(text);
        });
    }

    // Until the join completes the connection holds its room; then the app
    // does. The room goes on the main thread, where its end joins this worker.
    void ReleaseRoom() {
        joined_ = TaskCompletionSource<RoomPtr>();
        link_->Post([room = std::move(room_)] {});
    }

    void CloseSocket() {
        if (socketCloser_) socketCloser_();
    }

    void Pump() {
        // The WebSocket stream allows one write at a time, so writing_ lets a single message out
        // and the completion handler starts the next. The item stays queued until then, because
        // the write uses its bytes without copying them.
        if (writing_ || queue_.empty() || !writer_) return;
        writing_ = true;
        writer_(queue_.front().bytes, [self = shared_from_this()](boost::system::error_code ec) {
            self->writing_ = false;
            if (self->queue_.empty()) return;
            auto item = std::move(self->queue_.front());
            self->queue_.pop_front();
            if (item.done) {
                if (ec)
                    item.done->TrySetException("The message could not be sent: " + ec.message());
                else
                    item.done->TrySetResult();
            }
            self->Pump();
        });
    }
    void FailQueue(const std::string& why) {
        for (auto& item : queue_)
            if (item.done) item.done->TrySetException(why);
        queue_.clear();
    }

    // `rejoin` is set only for later connections of the same object, which may still have its
    // decoder; skipHandshake asks the server to leave out the state's types. The token is added
    // whenever there is one, so the first connection after Reconnect has it without the flag.
    std::string Query(bool rejoin) const {
        std::string q = "?sessionId=" + engine_http::EscapeQuery(target_.sessionId);
        if (!token_.empty()) q += "&reconnectionToken=" + engine_http::EscapeQuery(token_);
        if (rejoin) q += "&skipHandshake=true";
        return q;
    }

    awaitable<void> Run() {
        // Session returns only when its connection is over; a successful join was already reported
        // from Handle. Not having joined by this point fails the join task, and a first connection
        // is not retried.
        SessionResult r = co_await Session(false);
        if (!r.joined) {
            joined_.TrySetException(r.message.empty() ? "Could not connect to the room server." : r.message);
            ReleaseRoom();
            co_return;
        }
        for (;;) {
            if (stopping_) co_return;
            // leaving_ outranks the way the socket ended, so a leave whose connection broke is
            // still reported as a leave.
            if (leaving_ || r.end != End::Dropped) {
                const int code = leaving_ ? leaveCode_ : r.code;
                Post([code](RoomCore& c) { c.Left(code); });
                co_return;
            }
            // onDrop is raised even if no retry is allowed; with reconnectTries at 0, Left follows
            // directly with kCloseRetryFailed.
            Post([code = r.code](RoomCore& c) {
                c.connected = false;
                auto list = c.onDrop;
                RoomCore::Raise(list, code);
            });
            bool back = false;
            for (int attempt = 0; attempt < options_.reconnectTries && !stopping_ && !leaving_; ++attempt) {
                // The wait doubles per attempt between the two limits: with a minimum of 0.5 s and
                // a maximum of 5 s the waits are 0.5, 1, 2, 4, 5 and 5 s.
                const double delay = std::clamp(options_.backoffMinSeconds * std::pow(2.0, attempt),
                                                options_.backoffMinSeconds, options_.backoffMaxSeconds);
                retryTimer_.expires_after(std::chrono::milliseconds(static_cast<long>(delay * 1000)));
                boost::system::error_code ec;
                co_await retryTimer_.async_wait(asio::redirect_error(use_awaitable, ec));
                if (stopping_ || leaving_) break;
                r = co_await Session(true);
                if (r.joined) {
                    // By now the regained connection has ended again, since Session returns only
                    // then. The outer loop starts over with its result and a fresh count of
                    // attempts.
                    back = true;
                    break;
                }
                if (r.end == End::Refused) break;  // the server turned the token down
            }
            if (stopping_) co_return;
            if (!back) {
                const int code = leaving_ ? leaveCode_ : kCloseRetryFailed;
                Post([code](RoomCore& c) { c.Left(code); });
                co_return;
            }
        }
    }

    awaitable<SessionResult> Session(bool rejoin) {
        const auto& e = target_.endpoint;
        SessionResult result;
        try {
            tcp::resolver resolver(io_);
            auto results = co_await resolver.async_resolve(e.host, e.port, use_awaitable);
            const std::string host = HostForUrl(e.host) + ":" + e.port;
            const std::string path = e.path + target_.path + Query(rejoin);
            if (e.secure) {
                websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(io_, ssl_);
                // The server name is sent in the TLS handshake so that a host serving several
                // names can pick its certificate; the callback below then checks that certificate
                // against the same name.
                if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), e.host.c_str()))
                    throw std::runtime_error("TLS server name could not be set");
                ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(e.host));
                // One deadline covers both the TCP connect and the TLS handshake. Talk lifts it
                // before the WebSocket's own time-outs take over.
                beast::get_lowest_layer(ws).expires_after(Seconds(options_.connectTimeoutSeconds));
                co_await beast::get_lowest_layer(ws).async_connect(results, use_awaitable);
                co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, use_awaitable);
                result = co_await Talk(ws, host, path, rejoin);
            } else {
                websocket::stream<beast::tcp_stream> ws(io_);
                beast::get_lowest_layer(ws).expires_after(Seconds(options_.connectTimeoutSeconds));
                co_await beast::get_lowest_layer(ws).async_connect(results, use_awaitable);
                result = co_await Talk(ws, host, path, rejoin);
            }
        } catch (const boost::system::system_error& error) {
            result.message = "Could not connect to the room server: " + error.code().message();
        } catch (const std::exception& error) {
            result.message = std::string("Could not connect to the room server: ") + error.what();
        }
        // These functions refer to the stream that has just gone out of scope, so they are cleared
        // before anything else can run on this thread; there is no co_await in between. Without a
        // writer, Send fails at once until the next connection is up.
        writer_ = nullptr;
        closer_ = nullptr;
        socketCloser_ = nullptr;
        writing_ = false;
        FailQueue("The connection to the room server was lost.");
        co_return result;
    }

    static std::chrono::milliseconds Seconds(double s) {
        return std::chrono::milliseconds(static_cast<long>(s * 1000));
    }

    template <class Stream>
    awaitable<SessionResult> Talk(Stream& ws, std::string host, std::string path, bool rejoin) {
        SessionResult result;
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = Seconds(options_.connectTimeoutSeconds);
        // With keep-alive pings a quiet but living connection stays open; a peer that sends
        // nothing for the whole idle time ends the read with an error, which counts as a drop.
        timeouts.idle_timeout = Seconds(options_.idleTimeoutSeconds);
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.read_message_max(options_.maxMessageBytes);
        ws.binary(true);
        co_await ws.async_handshake(host, path, use_awaitable);

        writer_ = [&ws](const Bytes& bytes, std::function<void(boost::system::error_code)> done) {
            ws.async_write(asio::buffer(bytes), [done](boost::system::error_code ec, size_t) { done(ec); });
        };
        closer_ = [&ws](websocket::close_code code) { ws.async_close(code, [](boost::system::error_code) {}); };
        // Closes the TCP socket without a closing handshake. The pending read then fails and Talk
        // returns a drop, which is how the leave time-out ends a silent connection.
        socketCloser_ = [&ws] {
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(ws).socket().close(ignored);
        };
        Pump();

        bool reconnectPending = rejoin;
        std::string serverError;
        beast::flat_buffer buffer;
        for (;;) {
            boost::system::error_code ec;
            // Errors come back in ec instead of being thrown, because Talk has to return
            // result.joined; Session's catch would lose it and report a connection that never
            // joined.
            co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
            if (ec) {
                if (ec == websocket::error::closed) {
                    const int code = ws.reason().code;
                    result.code = code;
                    // These closes are final, so no reconnection follows, and a shutdown (4001) is
                    // reported as kCloseNormal. A code that none of the branches names falls to
                    // the last one and counts as a drop, which Run may retry.
                    if (code == kCloseConsented || code == kCloseNormal || code == kServerShutdown)
                        result.end = End::Left, result.code = code == kServerShutdown ? kCloseNormal : code;
                    else if (code == kServerFailedToReconnect)
                        result.end = End::Refused, result.code = kCloseRetryFailed;
                    else if (code == kServerWithError)
                        result.end = result.joined ? End::Left : End::Refused, result.code = kCloseAbnormal;
                    else
                        result.end = End::Dropped, result.code = MapDropCode(code);
                } else {
                    if (ec == websocket::error::message_too_big)
                        PostLog(2, "[COLYSEUS] room server message larger than " +
                                       std::to_string(options_.maxMessageBytes) + " bytes; connection dropped.");
                    result.end = End::Dropped;
                    result.code = kCloseAbnormal;
                }
                if (!serverError.empty())
                    result.message = serverError;
                else if (!result.joined && result.message.empty())
                    result.message = "The room server closed the connection (" + std::to_string(result.code) + ").";
                co_return result;
            }
            const auto data = buffer.cdata();
            // A view into `buffer`, not a copy: it holds only until consume below, so Handle has
            // to copy what it passes on.
            ByteView bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
            std::string problem = Handle(bytes, result, reconnectPending, serverError);
            buffer.consume(buffer.size());
            // After unreadable data the decoder's state cannot be relied on for later patches, so
            // the whole connection is ended and not just this frame skipped.
            if (!problem.empty()) {
                PostLog(2, "[COLYSEUS] bad data from the room server: " + problem + "; connection dropped.");
                CloseSocket();
                result.end = End::Dropped;
                result.code = kCloseAbnormal;
                if (!result.joined) result.message = "The room server sent unreadable data.";
                co_return result;
            }
        }
    }

    // One frame; an error text for input that cannot be trusted.
    std::string Handle(ByteView bytes, SessionResult& result, bool& reconnectPending, std::string& serverError) {
        auto decoded = DecodeServerFrame(bytes);
        if (!decoded.frame) return decoded.error;
        auto& frame = *decoded.frame;
        if (auto* join = std::get_if<JoinRoomFrame>(&frame)) {
            // A room without state (the lobby) has the serializer "none".
            const bool stateless = join->serializer == "none";
            if (join->serializer != "schema" && !stateless) return "unknown serializer \"" + join->serializer + "\"";
            if (stateless) {
                decoder_.reset();
            } else if (!join->reflection.empty()) {
                // The reflection describes the state's types. It may be empty after a rejoin with
                // skipHandshake, and then the decoder kept from the earlier connection is used;
                // without one there is no way to read the state.
                auto reflection = DecodeReflection(join->reflection);
                if (!reflection.table) return reflection.error;
                decoder_.emplace(std::move(*reflection.table));
            } else if (!decoder_) {
                return "a join without the state's types";
            }
            token_ = join->reconnectionToken;
            queue_.push_front({EncodeJoinAck(), {}});
            Pump();
            // result.joined belongs to this connection and everJoined_ to the whole object, so the
            // join task is completed on the very first join and not after a reconnection.
            const bool first = !result.joined && !everJoined_;
            result.joined = true;
            everJoined_ = true;
            Post([token = token_, first](RoomCore& c) {
                c.connected = true;
                c.token = ReconnectionToken{c.id, token};
            });
            if (first) {
                joined_.TrySetResult(room_);
                ReleaseRoom();
            }
            return {};
        }
        if (auto* state = std::get_if<StateFrame>(&frame)) {
            if (!decoder_ || !result.joined) return "a state before the join";
            // A full state starts from nothing; any other is a patch on what the decoder holds
            // from earlier frames.
            if (state->full) decoder_->Reset();
            if (auto error = decoder_->Apply(state->body); !error.empty()) return error;
            std::string json = decoder_->ToJson();
            if (json.empty()) return "a state that cannot be read back";
            Post([json = std::move(json)](RoomCore& c) { c.SetState(json); });
            // Being reconnected is announced only after a full state, and its post follows that of
            // the state, so that handlers find the new one in place. A first connection starts
            // with the flag false.
            if (state->full && reconnectPending) {
                reconnectPending = false;
                Post([](RoomCore& c) {
                    auto list = c.onReconnect;
                    RoomCore::Raise(list);
                });
            }
            return {};
        }
        if (auto* data = std::get_if<RoomDataFrame>(&frame)) {
            Post([type = data->type, json = data->payloadJson](RoomCore& c) { c.Dispatch(type, json); });
            return {};
        }
        if (auto* error = std::get_if<ErrorFrame>(&frame)) {
            serverError = error->message.empty() ? "The room server reported error " + std::to_string(error->code)
                                                 : error->message;
            PostLog(2, "[COLYSEUS] room server error " + std::to_string(error->code) + ": " + error->message);
            return {};
        }
        return {};  // ping
    }

    NetworkRoomOptions options_;
    Target target_;
    std::shared_ptr<engine_http::RuntimeLink> link_;
    std::weak_ptr<RoomCore> core_;
    asio::io_context io_;
    asio::ssl::context ssl_;
    asio::steady_timer retryTimer_{io_};
    asio::steady_timer leaveTimer_{io_};
    // Keeps the worker running until Stop, so posted sends always complete.
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    std::thread thread_;

    // Worker thread only.
    std::string token_;
    TaskCompletionSource<RoomPtr> joined_;
    RoomPtr room_;  // held until the join completes
    std::optional<SchemaDecoder> decoder_;
    std::deque<Outgoing> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    bool leaving_ = false;
    bool everJoined_ = false;
    int leaveCode_ = kCloseConsented;
    std::function<void(const Bytes&, std::function<void(boost::system::error_code)>)> writer_;
    std::function<void(websocket::close_code)> closer_;
    std::function<void()> socketCloser_;
};

// Answers reads from core_ on the main thread and passes sends and leaves to the worker through
// connection_. Destroying the room ends its connection at once, so a caller that wants an orderly
// leave must keep it until Connected() is false.
class NetworkRoom final : public Room {
public:
    explicit NetworkRoom(std::string id) : core_(std::make_shared<RoomCore>()) { core_->id = std::move(id); }
    ~NetworkRoom() override {
        if (connection_) connection_->Stop();
    }

    // Set after construction because the connection needs this room's core first.
    // NetworkRoomClient::Start does it before the room reaches the app, and Send and Leave rely on
    // it.
    void Attach(std::shared_ptr<Connection> connection) { connection_ = std::move(connection); }
    std::weak_ptr<RoomCore> core() const { return core_; }

    std::string Id() const override { return core_->id; }
    std::optional<ReconnectionToken> GetReconnectionToken() const override { return core_->token; }
    std::shared_ptr<const ::engine::json::Value> State() const override { return core_->state; }
    std::uint64_t StateVersion() const override { return core_->version; }
    Task<void> WaitForFirstState() override {
        TaskCompletionSource<void> tcs;
        // Completes at once if a state is already there, even after the room was left, and fails
        // if it was left without one. Otherwise SetState or Left settles the task.
        if (core_->state)
            tcs.TrySetResult();
        else if (core_->left)
            tcs.TrySetException("The room was left before its first state arrived.");
        else
            core_->firstState.push_back(tcs);
        return tcs.task();
    }
    // Stays true during a drop while retries go on; only Left makes it false. NetworkRelayClient
    // waits for that before it releases a retired room.
    bool Connected() const override { return !core_->left; }

    Task<void> Send(std::string type) override { return SendBytes(EncodeRoomData(type, nullptr)); }
    Task<void> Send(std::string type, RoomFields payload) override { return SendBytes(EncodeRoomData(type, &payload)); }

    Removal OnMessage(std::string type, MessageHandler handler) override {
        const int id = core_->nextId++;
        core_->handlers.push_back({id, std::move(type), std::move(handler)});
        return [weak = std::weak_ptr(core_), id] {
            if (auto c = weak.lock()) std::erase_if(c->handlers, [id](const auto& h) { return h.id == id; });
        };
    }

    Task<void> Leave(bool consented) override {
        TaskCompletionSource<void> tcs;
        if (core_->left) {
            tcs.TrySetResult();
            return tcs.task();
        }
        core_->leaves.push_back(tcs);
        connection_->Leave(consented);
        return tcs.task();
    }

    Removal OnLeave(std::function<void(int)> handler) override { return Add(core_->onLeave, std::move(handler)); }
    Removal OnDrop(std::function<void(int)> handler) override { return Add(core_->onDrop, std::move(handler)); }
    Removal OnReconnect(std::function<void()> handler) override { return Add(core_->onReconnect, std::move(handler)); }

private:
    template <class F>
    Removal Add(std::vector<std::pair<int, F>>& list, F handler) {
        const int id = core_->nextId++;
        list.emplace_back(id, std::move(handler));
        // The raw list pointer points into the core, so it is used only while the lock holds the
        // core.
        return [weak = std::weak_ptr(core_), list = &list, id] {
            if (auto c = weak.lock()) std::erase_if(*list, [id](const auto& e) { return e.first == id; });
        };
    }
    Task<void> SendBytes(Bytes bytes) {
        TaskCompletionSource<void> tcs;
        if (core_->left)
            tcs.TrySetException("The room was left.");
        else
            connection_->Send(std::move(bytes), tcs);
        return tcs.task();
    }

    std::shared_ptr<RoomCore> core_;
    std::shared_ptr<Connection> connection_;
};

// ============================================================ [SECTION] client and service

class NetworkRoomClient final : public RoomClient {
public:
    NetworkRoomClient(std::string endpoint, NetworkRoomOptions options)
        : endpointText_(std::move(endpoint)), endpoint_(ParseEndpoint(endpointText_)), options_(options) {}

    const std::string& Endpoint() const override { return endpointText_; }
    void SetAuthToken(std::string token) override { token_ = std::move(token); }
    const std::string& AuthToken() const override { return token_; }

    Task<RoomPtr> JoinOrCreate(std::string roomName, RoomFields options) override {
        return Matchmake("joinOrCreate/" + engine_http::UrlEncode(roomName), RoomFieldsToJson(options), {});
    }
    Task<RoomPtr> Reconnect(ReconnectionToken token) override {
        ::engine::json::Object body;
        body.Set("reconnectionToken", token.token);
        return Matchmake("reconnect/" + engine_http::UrlEncode(token.roomId), body.Dump(), token.token);
    }

private:
    Task<RoomPtr> Matchmake(std::string path, std::string body, std::string reconnectionToken) {
        TaskCompletionSource<RoomPtr> tcs;
        if (!endpoint_.error.empty()) {
            tcs.TrySetException(endpoint_.error);
            return tcs.task();
        }
        auto request = engine_http::Request::PostJson(HttpBase(endpoint_) + "/matchmake/" + path, std::move(body));
        request.AddHeader("Accept", "application/json");
        if (!token_.empty()) request.AddHeader("Authorization", "Bearer " + token_);
        request.timeoutSeconds = 15;
        // Fetched now, while the caller's runtime is current; the connection started from the
        // reply posts its work back through it.
        auto link = engine_http::CurrentRuntimeLink();
        // The callback holds copies and not `this`, so the join goes on even if the client is
        // destroyed before the reply.
        engine_http::CurrentClient().Send(std::move(request), [tcs, link, endpoint = endpoint_, options = options_,
                                                               reconnectionToken](engine_http::Response reply) mutable {
            auto parsed = ::engine::json::Parse(reply.body);
            const auto& json = parsed.value;
            if (reply.status != 200) {
                std::string why = json["error"].AsString();
                if (why.empty())
                    why = reply.status == 0
                              ? "Could not reach the room server: " + reply.error
                              : "The room server refused the join (HTTP " + std::to_string(reply.status) + ").";
                tcs.TrySetException(why);
                return;
            }
            Start(json, endpoint, options, link, reconnectionToken, {}, tcs);
        });
        return tcs.task();
    }

public:
    // Connects to the seat a reservation holds.
    static void Start(const ::engine::json::Value& json, const struct Endpoint& endpoint, NetworkRoomOptions options,
                      std::shared_ptr<engine_http::RuntimeLink> link, std::string reconnectionToken, RoomHooks hooks,
                      TaskCompletionSource<RoomPtr> tcs) {
        const std::string roomId = json["roomId"].AsString();
        const std::string sessionId = json["sessionId"].AsString();
        const std::string processId = json["processId"].AsString();
        if (roomId.empty() || sessionId.empty() || processId.empty()) {
            tcs.TrySetException("The room server's seat reservation is unreadable.");
            return;
        }
        Target target{endpoint, "/" + engine_http::UrlEncode(processId) + "/" + engine_http::UrlEncode(roomId),
                      sessionId};
        if (const std::string address = json["publicAddress"].AsString(); !address.empty()) {
            auto other = ParseEndpoint((endpoint.secure ? "wss://" : "ws://") + address);
            if (!other.error.empty()) {
                tcs.TrySetException(other.error);
                return;
            }
            target.endpoint = other;
        }
        auto room = std::make_shared<NetworkRoom>(roomId);
        // The hooks go in before the worker starts, because from then on it may post messages for
        // the core.
        room->core().lock()->hooks = std::move(hooks);
        auto connection = std::make_shared<Connection>(options, std::move(target), std::move(link), room->core());
        room->Attach(connection);
        connection->Start(std::move(reconnectionToken), tcs, room);
    }

private:
    std::string endpointText_;
    // `struct` is needed because the member function Endpoint() hides the type of the same name
    // inside this class.
    struct Endpoint endpoint_;
    NetworkRoomOptions options_;
    std::string token_;
};

}  // namespace

std::string HttpBaseOf(const Endpoint& endpoint) { return HttpBase(endpoint); }

Task<RoomPtr> JoinSeatReservation(const std::string& endpoint, const ::engine::json::Value& reservation,
                                  NetworkRoomOptions options, RoomHooks hooks) {
    // For a caller that made its own matchmaking request, as the relay client does. The
    // reservation is read before this returns, so it need not outlive the call. The empty token
    // means that the seat is claimed by session id alone.
    TaskCompletionSource<RoomPtr> tcs;
    const auto parsed = ParseEndpoint(endpoint);
    if (!parsed.error.empty()) {
        tcs.TrySetException(parsed.error);
        return tcs.task();
    }
    NetworkRoomClient::Start(reservation, parsed, options, engine_http::CurrentRuntimeLink(), {}, std::move(hooks),
                             tcs);
    return tcs.task();
}

std::shared_ptr<RoomClient> NetworkRoomService::CreateClient(std::string endpoint) {
    // The client takes its own copy of the options and applies them to each room it joins.
    return std::make_shared<NetworkRoomClient>(std::move(endpoint), options_);
}

std::shared_ptr<NetworkRoomService> NetworkRoomService::Install(NetworkRoomOptions options) {
    auto service = std::make_shared<NetworkRoomService>(options);
    SetRoomService(service);
    return service;
}

}  // namespace orvistar::platform::net
