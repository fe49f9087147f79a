// The real libcurl client against a cpp-httplib server on 127.0.0.1.
#include "engine/http/curl_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/runtime.h"

namespace engine::http {
namespace {

using namespace std::chrono_literals;
using Result = Response::Result;

// Drains the main-thread queue until done() holds; false after a generous
// bound, so a lost completion fails the test instead of hanging it.
template <class Pred>
bool PumpUntil(Runtime& runtime, Pred done) {
    // The steady clock is immune to wall-clock changes. Since the loop drains and tests done()
    // before looking at the time, a completion that arrives right at the bound still counts.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        runtime.mainThread().Drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// A file that can't be opened gives an empty string, so a test comparing with non-empty content
// fails on the comparison.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // 7 and 26 share no factor, so the text runs through all 26 letters (a, h, o, v, c, ...)
    // before repeating. Lost or swapped pieces show up: a 65536-byte gap, for one, shifts the
    // pattern by 65536 % 26 = 16 places.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

// A port nothing listens on: bound once by us, then released.
int UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose a free port, and getsockname reads the choice back into the
    // same struct.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // sin_port is in network byte order, while the URL needs the number in host order.
    return ntohs(addr.sin_port);
}

// A cpp-httplib server on a port of 127.0.0.1, listening on a thread of its
// own. stop() is ignored until the listen loop runs, so Start returns only
// once it does and Stop repeats itself until the loop has ended.
class LoopbackServer : public httplib::Server {
public:
    // Destroying a std::thread that is still joinable ends the process, so the join must also
    // happen when a test leaves early through a failed ASSERT.
    ~LoopbackServer() override { Stop(); }

    // The port, or 0 when the server could not start.
    int Start() {
        // Binding happens on the calling thread, so the port is known before the listening thread
        // exists.
        int port = bind_to_any_port("127.0.0.1");
        if (port <= 0) return 0;
        thread_ = std::thread([this] {
            listen_after_bind();
            // Set however the listen call ends, so a listen that fails at once releases the waits
            // in Start and Stop, which both poll this flag.
            ended_ = true;
        });
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!is_running() && !ended_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return is_running() ? port : 0;
    }

    void Stop() {
        // Makes a second call harmless, such as the destructor's after TearDown, and covers a
        // server that never got a thread.
        if (!thread_.joinable()) return;
        while (!ended_) {
            stop();
            std::this_thread::sleep_for(1ms);
        }
        thread_.join();
    }

private:
    std::thread thread_;
    // Written by the listening thread and polled by the thread that calls Start and Stop, hence
    // atomic.
    std::atomic<bool> ended_{false};
};

// Larger than the 64 KiB pieces of /chunked, so that route needs several writes. It is const, so
// the server's threads can read it without a lock.
const std::string kFile = Pattern(300000);

class CurlLoopbackTest : public ::testing::Test {
protected:
    // Every route is registered before Start, because the server's threads look routes up as soon
    // as it listens.
    void SetUp() override {
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The X-Got headers send back what arrived over the connection, so a test can check
            // the request as the server saw it.
            res.set_header("X-Got-Method", req.method);
            res.set_header("X-Got-Content-Type", req.get_header_value("Content-Type"));
            res.set_header("X-Got-Content-Length", req.get_header_value("Content-Length"));
            res.set_header("X-Got-Authorization", req.get_header_value("Authorization"));
            res.set_header("X-Got-Accept", req.get_header_value("Accept"));
            res.set_header("X-Reply-Id", "7");
            res.set_content(req.body, "text/plain");
        });
        server.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
            // Text fields and files of a multipart body are both looked up by part name. The reply
            // joins them with bars so that one comparison covers them all.
            auto file = req.get_file_value("photo");
            auto note = req.get_file_value("note");
            res.set_content(note.content + "|" + file.filename + "|" + file.content_type + "|" + file.content,
                            "text/plain");
        });
        server.Get("/hello",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        server.Get("/denied", [](const httplib::Request&, httplib::Response& res) {
            res.status = 401;
            res.set_content(R"({"message":"Token expired"})", "application/json");
        });
        server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kFile, "application/octet-stream");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // The server calls this again with the offset reached so far. 300000 bytes go out
                // as four writes of 65536 and one of 37856, and the next call ends the reply. No
                // total length is announced.
                if (offset >= kFile.size()) {
                    sink.done();
                    return true;
                }
                size_t n = std::min<size_t>(64 * 1024, kFile.size() - offset);
                return sink.write(kFile.data() + offset, n);
            });
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        // Answers only once the test lets it (or after a safety bound).
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(heldMutex);
            // Waiting gives up the mutex, so Release can take it. The predicate lets a request
            // that arrives after Release pass at once.
            heldCv.wait_for(lock, 10s, [this] { return released; });
            res.set_content("finally", "text/plain");
        });
        port = server.Start();
        ASSERT_GT(port, 0) << "the test server did not start";
    }

    void TearDown() override {
        // Closes the client's kept-alive connections, which the server
        // would otherwise wait on while stopping.
        clientOwner.reset();
        // Must come before Stop: a handler still waiting in /held would otherwise keep the server
        // busy until its ten seconds are over.
        Release();
        server.Stop();
    }

    void Release() {
        {
            // The flag changes under the mutex, so a handler can't test it, miss the notification
            // and then go to sleep.
            std::lock_guard lock(heldMutex);
            released = true;
        }
        heldCv.notify_all();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Sends through `client` and waits for its completion on the main thread.
    Response SendAndWait(Client& via, Request request) {
        std::optional<Response> got;
        bool onMainThread = false;
        auto mainId = std::this_thread::get_id();
        // The callback fills locals of this function by reference. It also notes its thread, since
        // completions are expected on the thread that drains the queue.
        via.Send(std::move(request), [&](Response r) {
            onMainThread = std::this_thread::get_id() == mainId;
            got = std::move(r);
        });
        EXPECT_TRUE(PumpUntil(runtime, [&] { return got.has_value(); })) << "no completion";
        EXPECT_TRUE(onMainThread);
        // After a time-out an empty Response is returned, so the test goes on to fail its own
        // checks instead of reading an empty optional.
        return got.value_or(Response{});
    }
    Response SendAndWait(Request request) { return SendAndWait(client, std::move(request)); }

    LoopbackServer server;
    int port = 0;
    std::mutex heldMutex;
    std::condition_variable heldCv;
    // Guarded by heldMutex. GoogleTest builds a new fixture for each test, so it starts out false
    // every time.
    bool released = false;

    // Declared before the client, so it is constructed first and destroyed last.
    Runtime runtime;
    std::unique_ptr<CurlClient> clientOwner = std::make_unique<CurlClient>();
    // Dangles once TearDown has reset clientOwner, so nothing may use it after that.
    CurlClient& client = *clientOwner;
};

TEST(LoopbackServerTest, StopsAtOnceHoweverSoonAfterStart) {
    // Repeated because the race between starting and stopping depends on thread timing, which a
    // single round might not hit.
    for (int i = 0; i < 20; ++i) {
        LoopbackServer server;
        ASSERT_GT(server.Start(), 0);
        server.Stop();
    }
}

TEST_F(CurlLoopbackTest, FormKeepsFieldOrderAndEncoding) {
    auto request =
        Request::PostForm(Url("/echo"), {{"zeta", "x y"}, {"alpha", "\xC3\xBC&="}, {"empty", ""}, {"m", "a@b.c"}});
    auto r = SendAndWait(request);
    ASSERT_TRUE(r.Succeeded()) << r.error;
    EXPECT_EQ(r.status, 200);
    // A space becomes %20 and not a plus sign, the two UTF-8 bytes C3 BC are escaped one by one,
    // and the ampersand and equals sign inside a value are escaped so they can't split it. The dot
    // stays as it is, and zeta before alpha shows that fields aren't sorted.
    EXPECT_EQ(r.body, "zeta=x%20y&alpha=%C3%BC%26%3D&empty=&m=a%40b.c");
    EXPECT_EQ(r.Header("X-Got-Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Header("X-Got-Method"), "POST");
}

TEST_F(CurlLoopbackTest, EmptyFormIsAnEmptyFormPost) {
    auto r = SendAndWait(Request::PostForm(Url("/echo")));
    ASSERT_TRUE(r.Succeeded()) << r.error;
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.Header("X-Got-Method"), "POST");
    EXPECT_EQ(r.Header("X-Got-Content-Type"), "application/x-www-form-urlencoded");
    // The length is sent as an explicit zero, not left out.
    EXPECT_EQ(r.Header("X-Got-Content-Length"), "0");
}

TEST_F(CurlLoopbackTest, JsonBodyWithCustomHeaders) {
    // The escaped quote shows that the body travels byte for byte, without being escaped a second
    // time.
    auto request = Request::PostJson(Url("/echo"), R"({"token":"a\"b"})");
    request.AddHeader("Authorization", "Bearer jwt.value.sig").AddHeader("Accept", "application/json");
    auto r = SendAndWait(request);
    ASSERT_TRUE(r.Succeeded()) << r.error;
    EXPECT_EQ(r.body, R"({"token":"a\"b"})");
    EXPECT_EQ(r.Header("X-Got-Content-Type"), "application/json");
    EXPECT_EQ(r.Header("X-Got-Authorization"), "Bearer jwt.value.sig");
    EXPECT_EQ(r.Header("X-Got-Accept"), "application/json");
    // The server wrote X-Reply-Id, so this lookup works only if header names are matched without
    // regard to case.
    EXPECT_EQ(r.Header("x-reply-id"), "7");
    EXPECT_EQ(r.Header("content-type"), "text/plain");
}

TEST_F(CurlLoopbackTest, MultipartSendsTextFieldsAndFile) {
    Request request;
    request.method = "POST";
    request.url = Url("/upload");
    request.multipartFields = {{"note", "hi there"}};
    // The explicit length of 9 keeps the zero byte and what follows it: 1 + 3 + 1 + 4. Built from
    // the bare literal, the string would end after PNG.
    request.file = FilePart{"photo", "me.png", "image/png", std::string("\x89PNG\0data", 9)};
    auto r = SendAndWait(request);
    ASSERT_TRUE(r.Succeeded()) << r.error;
    // 35 is 9 for the note with its bar, 7 for the file name, 10 for the content type and 9 for
    // the data.
    EXPECT_EQ(r.body, std::string("hi there|me.png|image/png|\x89PNG\0data", 35));
}

TEST_F(CurlLoopbackTest, GetFollowsRedirects) {
    auto r = SendAndWait(Request::Get(Url("/moved")));
    ASSERT_TRUE(r.Succeeded()) << r.error;
    // The status belongs to the final reply from /hello, not to the redirect.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
}

TEST_F(CurlLoopbackTest, ErrorStatusKeepsBodyAndStatus) {
    auto r = SendAndWait(Request::Get(Url("/denied")));
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.result, Result::ProtocolError);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, R"({"message":"Token expired"})");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // For an HTTP error the error text is the reply's status line, while body and headers stay
    // readable.
    EXPECT_EQ(r.error, "HTTP/1.1 401 Unauthorized");
}

TEST_F(CurlLoopbackTest, TimeOutEndsAHeldRequest) {
    auto request = Request::Get(Url("/held"));
    // One second is well below the ten that /held waits and the twenty of PumpUntil, so the
    // request's own limit is what ends it.
    request.timeoutSeconds = 1;
    auto r = SendAndWait(request);
    EXPECT_EQ(r.result, Result::ConnectionError);
    EXPECT_EQ(r.error, "Request timeout");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CurlLoopbackTest, AReplyOverItsCapFailsAndLeavesNoFile) {
    // With its length announced, and in chunks of unknown total.
    for (const char* path : {"/file", "/chunked"}) {
        SCOPED_TRACE(path);
        auto capped = Request::Get(Url(path));
        // SendAndWait takes the request by value, so this one object can be changed and sent three
        // times in each round.
        capped.maxReplyBytes = 1000;
        auto r = SendAndWait(capped);
        EXPECT_EQ(r.result, Result::ProtocolError);
        EXPECT_EQ(r.error, "Reply too large");
        EXPECT_TRUE(r.body.empty());

        // The same cap applied to a download: neither the target nor its temporary .part file may
        // be left behind.
        auto target = runtime.dataDir() / "big.bin";
        capped.downloadPath = target;
        auto saved = SendAndWait(capped);
        EXPECT_EQ(saved.error, "Reply too large");
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));

        // The cap is inclusive, so a reply of exactly this size passes. Clearing downloadPath
        // brings the bytes back in the body.
        capped.maxReplyBytes = static_cast<std::int64_t>(kFile.size());
        capped.downloadPath.reset();
        EXPECT_EQ(SendAndWait(capped).body, kFile);
    }
}

TEST_F(CurlLoopbackTest, ConnectionRefused) {
    auto r = SendAndWait(Request::Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x"));
    EXPECT_EQ(r.result, Result::ConnectionError);
    EXPECT_EQ(r.error, "Cannot connect to destination host");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.Succeeded());
}

TEST_F(CurlLoopbackTest, UnsafeInputIsRefused) {
    auto injected = Request::Get(Url("/hello"));
    // Written out as it is, the line break would end this header and start another, so the request
    // fails before any status is received.
    injected.AddHeader("X-Note", "a\r\nInjected: 1");
    auto r = SendAndWait(injected);
    EXPECT_EQ(r.result, Result::DataProcessingError);
    EXPECT_EQ(r.status, 0);

    // Only http and https: a server-supplied address cannot read local files.
    auto local = SendAndWait(Request::Get("file:///etc/hostname"));
    EXPECT_EQ(local.result, Result::ConnectionError);
    EXPECT_EQ(local.error, "Unsupported protocol");
    EXPECT_EQ(local.body, "");
}

TEST_F(CurlLoopbackTest, DownloadsToFileWithProgress) {
    // totalKnown tells whether the server announces a length, which decides the progress values to
    // expect.
    struct Case {
        const char* path;
        bool totalKnown;
    };
    for (const Case& c : {Case{"/file", true}, Case{"/chunked", false}}) {
        SCOPED_TRACE(c.path);
        auto target = runtime.dataDir() / "downloads" / "update.apk";
        // Both rounds save to the same path, so the first round's file must go or the second could
        // pass on old content.
        std::filesystem::remove(target);
        auto request = Request::Get(Url(c.path));
        request.downloadPath = target;
        std::vector<double> progress;
        bool progressOnMain = true;
        auto mainId = std::this_thread::get_id();
        request.onProgress = [&](double f) {
            // Once false it stays false, so one report from a wrong thread is enough to fail the
            // test.
            progressOnMain = progressOnMain && std::this_thread::get_id() == mainId;
            progress.push_back(f);
        };
        auto r = SendAndWait(request);
        ASSERT_TRUE(r.Succeeded()) << r.error;
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(ReadFile(target), kFile);
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(progressOnMain);
        // With a known total, progress is a fraction that never falls and ends at exactly 1.
        // Without one, each report is negative, which a progress display has to treat as unknown.
        if (c.totalKnown) {
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_GE(progress.front(), 0.0);
            EXPECT_EQ(progress.back(), 1.0);
        } else {
            for (double f : progress) EXPECT_LT(f, 0.0);
        }
    }
}

TEST_F(CurlLoopbackTest, FailedDownloadLeavesNoFileAndKeepsErrorBody) {
    auto target = runtime.dataDir() / "update.apk";
    {
        // The inner scope closes the stream, so the old content is on disk before the request
        // starts.
        std::ofstream old(target);
        old << "previous";
    }
    auto request = Request::Get(Url("/missing"));
    request.downloadPath = target;
    auto r = SendAndWait(request);
    EXPECT_EQ(r.result, Result::ProtocolError);
    EXPECT_EQ(r.status, 404);
    // The body of an error reply goes into the response and not to downloadPath, so the earlier
    // file survives.
    EXPECT_EQ(r.body, "gone");
    EXPECT_EQ(ReadFile(target), "previous");
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
}

TEST_F(CurlLoopbackTest, SeveralRequestsAtOnceEachGetTheirOwnReply) {
    // Kept within the test server's listen backlog of five, beyond which the
    // kernel drops connection attempts and retries them a second later.
    constexpr int kCount = 5;
    std::map<int, std::string> bodies;
    for (int i = 0; i < kCount; ++i)
        client.Send(Request::PostJson(Url("/echo"), std::to_string(i)),
                    [&bodies, i](Response r) { bodies[i] = r.body; });
    // The callbacks run inside Drain on this thread, so the map needs no lock. Keys are the
    // request numbers, so replies may arrive in any order.
    ASSERT_TRUE(PumpUntil(runtime, [&] { return bodies.size() == kCount; }));
    for (const auto& [i, body] : bodies) EXPECT_EQ(body, std::to_string(i));
}

TEST_F(CurlLoopbackTest, CancelledRequestNeverCompletes) {
    int cancelledCalls = 0;
    RequestId id = client.Send(Request::Get(Url("/held")), [&](Response) { ++cancelledCalls; });
    client.Cancel(id);
    Release();
    // With the hold released, this request is answered at once. Waiting for it gives a stray
    // completion of the cancelled one time to show up before the count is checked.
    auto later = SendAndWait(Request::Get(Url("/held")));
    EXPECT_EQ(later.body, "finally");
    runtime.mainThread().Drain();
    EXPECT_EQ(cancelledCalls, 0);
    client.Cancel(id);  // again: ignored
}

TEST_F(CurlLoopbackTest, DestroyedClientAbortsWhatIsRunning) {
    // A client of the test's own, so it can be destroyed midway while the fixture's stays usable.
    auto own = std::make_unique<CurlClient>();
    // Proves the request reached the worker before the client goes.
    EXPECT_EQ(SendAndWait(*own, Request::Get(Url("/hello"))).body, "hello");
    std::optional<Response> got;
    own->Send(Request::Get(Url("/held")), [&](Response r) { got = std::move(r); });
    own.reset();
    // The abort is reported through the runtime's queue, so the callback runs here, after the
    // client is already gone.
    ASSERT_TRUE(PumpUntil(runtime, [&] { return got.has_value(); }));
    EXPECT_EQ(got->result, Result::ConnectionError);
    EXPECT_EQ(got->error, "Request aborted");
    EXPECT_EQ(got->status, 0);
}

TEST_F(CurlLoopbackTest, NothingIsDeliveredAfterItsRuntimeIsGone) {
    auto own = std::make_unique<CurlClient>();
    bool called = false;
    {
        // The newest runtime at the time of Send, so the request belongs to it and not to the
        // fixture's. It ends before the client does.
        Runtime inner;
        own->Send(Request::Get(Url("/held")), [&](Response) { called = true; });
    }
    own.reset();  // the aborted completion has no runtime to go to
    // The abort must not be handed to the outer runtime instead.
    EXPECT_EQ(runtime.mainThread().Pending(), 0u);
    runtime.mainThread().Drain();
    EXPECT_FALSE(called);
}

TEST_F(CurlLoopbackTest, DefaultClientServesTheRuntime) {
    Runtime fresh;
    std::optional<Response> got;
    CurrentClient().Send(Request::Get(Url("/hello")), [&](Response r) { got = std::move(r); });
    // Draining `fresh` and not the fixture's runtime shows that the completion goes to the runtime
    // that was current when the request was sent.
    ASSERT_TRUE(PumpUntil(fresh, [&] { return got.has_value(); }));
    EXPECT_EQ(got->body, "hello");
}

}  // namespace
}  // namespace engine::http
