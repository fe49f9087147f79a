/*
 * Checks an HTTP client that answers from scripted routes, so request timing can be tested without
 * a network or real waiting. A test registers replies or handlers by method and path or full URL,
 * sends requests, then moves a manual clock and runs the Frame hook, which delivers whatever has
 * become due. The clock is shared with the Runtime, so it must be advanced before the hook runs
 * for a frame to see the new time. Sending by itself completes nothing, which is why the tests
 * check for no calls first and for exactly one after the frame.
 */
#include "engine/http/fake_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/runtime.h"

namespace engine::http {
namespace {

using Result = Response::Result;

class FakeClientTest : public ::testing::Test {
protected:
    // Declared before the runtime, whose initializer copies this pointer. Keeping a share here
    // lets a test move the time the runtime sees.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runtime runtime{RuntimeOptions{.clock = clock}};
    FakeClient fake;

    // Sends and keeps every completion it gets.
    struct Outcome {
        // A count and not a flag, so a completion delivered twice is noticed too.
        int calls = 0;
        Response response;
    };
    std::shared_ptr<Outcome> SendTracked(Request request) {
        // The callback holds its own share, so the outcome stays alive for a late completion even
        // if the test has dropped its pointer.
        auto outcome = std::make_shared<Outcome>();
        fake.Send(std::move(request), [outcome](Response r) {
            ++outcome->calls;
            outcome->response = std::move(r);
        });
        return outcome;
    }
    // Step(0) runs a frame without any time passing, enough for replies that have no delay.
    void Step(double seconds) {
        clock->Advance(seconds);
        runtime.hooks().Run(engine::HookPoint::Frame);
    }
};

TEST_F(FakeClientTest, ZeroDelayArrivesOnNextFrameNotInsideSend) {
    // The route names just the path, and the query string of the request below doesn't keep it
    // from matching.
    fake.Route("GET", "/api/version", Reply::Ok(R"({"v":"2"})").WithHeader("Content-Type", "application/json"));
    auto outcome = SendTracked(Request::Get("https://h.test/api/version?platform=android"));
    EXPECT_EQ(outcome->calls, 0);
    // Draining the main-thread queue delivers nothing: the Frame hook is what brings replies.
    runtime.mainThread().Drain();
    EXPECT_EQ(outcome->calls, 0);

    runtime.hooks().Run(engine::HookPoint::Frame);
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->response.Succeeded());
    EXPECT_EQ(outcome->response.status, 200);
    EXPECT_EQ(outcome->response.body, R"({"v":"2"})");
    EXPECT_EQ(outcome->response.Header("content-type"), "application/json");

    // A delivered request is finished, so another frame must not repeat it.
    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(FakeClientTest, DelayIsMeasuredOnTheRuntimeClock) {
    fake.Route("GET", "/slow", Reply::Ok("late").After(1.0));
    auto outcome = SendTracked(Request::Get("https://h.test/slow"));
    // Nine steps stay clearly short of the second. Adding 0.1 ten times from zero gives
    // 0.9999999999999999 in doubles, so a plain comparison with 1.0 could miss the tenth frame.
    for (int i = 0; i < 9; ++i) Step(0.1);
    EXPECT_EQ(outcome->calls, 0);
    Step(0.1);  // ten steps of 0.1 reach the second despite rounding
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->response.body, "late");
}

TEST_F(FakeClientTest, TimeOutEndsARequestSlowerThanItsLimit) {
    // Times are in seconds after sending, and a timeout of 0 sets no limit on the request.
    struct Case {
        const char* name;
        Reply reply;
        int timeout;
        double deliveredAt;
        Result result;
    };
    // Whichever comes first decides: a delay of 10 with a limit of 5 fails at 5, and a reply that
    // never comes fails at its limit of 3. On a tie, 5 against 5, the reply wins.
    const Case cases[] = {
        {"slower than limit", Reply::Ok("x").After(10), 5, 5, Result::ConnectionError},
        {"exactly the limit", Reply::Ok("x").After(5), 5, 5, Result::Success},
        {"no limit waits", Reply::Ok("x").After(10), 0, 10, Result::Success},
        {"never reply with limit", Reply::Never(), 3, 3, Result::ConnectionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the clock back to the same start for each case, since the one before left it far
        // ahead. Its only request has completed by then, so nothing pending is affected.
        clock->Set(100);
        fake.Route("POST", "/t", c.reply);
        auto request = Request::PostForm("https://h.test/t");
        request.timeoutSeconds = c.timeout;
        auto outcome = SendTracked(request);
        // Half a second early, for instance 104.5 when delivery is due at 105, nothing may have
        // arrived.
        clock->Set(100 + c.deliveredAt - 0.5);
        runtime.hooks().Run(engine::HookPoint::Frame);
        EXPECT_EQ(outcome->calls, 0);
        clock->Set(100 + c.deliveredAt);
        runtime.hooks().Run(engine::HookPoint::Frame);
        ASSERT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->response.result, c.result);
        if (c.result == Result::ConnectionError) {
            EXPECT_EQ(outcome->response.error, "Request timeout");
            EXPECT_EQ(outcome->response.status, 0);
            EXPECT_EQ(outcome->response.body, "");
        }
        // Goes past the ten-second delay as well, so a reply that lost to its time limit would
        // show up here as a second call.
        Step(100);
        EXPECT_EQ(outcome->calls, 1);
    }
}

TEST_F(FakeClientTest, NeverReplyWithoutTimeOutEndsAtTheDefaultOneUnlessCancelled) {
    fake.Route("GET", "/hang", Reply::Never());
    auto ended = SendTracked(Request::Get("https://h.test/hang"));
    auto calls = std::make_shared<int>(0);
    RequestId id = fake.Send(Request::Get("https://h.test/hang"), [calls](Response) { ++*calls; });
    // One second short of the default limit, both requests are still pending.
    Step(kDefaultTimeoutSeconds - 1);
    EXPECT_EQ(ended->calls, 0);
    EXPECT_EQ(fake.PendingCount(), 2u);
    fake.Cancel(id + 1);  // unknown ids are ignored
    fake.Cancel(0);
    EXPECT_EQ(fake.PendingCount(), 2u);
    // Cancelling takes effect at once: the count drops without a frame having run.
    fake.Cancel(id);
    EXPECT_EQ(fake.PendingCount(), 1u);
    Step(1);
    ASSERT_EQ(ended->calls, 1);
    EXPECT_EQ(ended->response.result, Response::Result::ConnectionError);
    EXPECT_EQ(ended->response.error, "Request timeout");
    EXPECT_EQ(*calls, 0);
}

TEST_F(FakeClientTest, AReplyOverItsSizeCapFailsWithoutItsBody) {
    // One byte over the default cap, for a request that sets no cap of its own.
    fake.Route("GET", "/big", Reply::Ok(std::string(kDefaultMaxReplyBytes + 1, 'x')));
    fake.Route("GET", "/fits", Reply::Ok(std::string(100, 'x')));
    auto big = SendTracked(Request::Get("https://h.test/big"));
    auto capped = Request::Get("https://h.test/fits");
    capped.maxReplyBytes = 99;
    auto small = SendTracked(capped);
    // Changing the request after sending it doesn't affect the one already sent, so `small` keeps
    // its cap of 99. A cap equal to the size of the reply lets it through.
    capped.maxReplyBytes = 100;
    auto exact = SendTracked(capped);
    Step(0);
    for (const auto& refused : {big, small}) {
        EXPECT_EQ(refused->response.result, Response::Result::ProtocolError);
        EXPECT_EQ(refused->response.error, "Reply too large");
        // The status stays 200 although the request failed, so callers can't judge success by the
        // status alone.
        EXPECT_EQ(refused->response.status, 200);
        EXPECT_TRUE(refused->response.body.empty());
    }
    EXPECT_TRUE(exact->response.Succeeded());
    EXPECT_EQ(exact->response.body.size(), 100u);
}

TEST_F(FakeClientTest, ConnectionErrorsAndUnroutedRequests) {
    // Given no text, a connection failure reports the default message checked at the end. Its
    // delay works like that of a normal reply.
    fake.Route("GET", "/down", Reply::ConnectionFailure().After(2));
    fake.Route("GET", "/dns", Reply::ConnectionFailure("Cannot resolve destination host"));
    auto down = SendTracked(Request::Get("https://h.test/down"));
    auto dns = SendTracked(Request::Get("https://h.test/dns"));
    auto unrouted = SendTracked(Request::Get("https://h.test/nowhere"));
    // Routes match on method as well as path, so this POST misses the GET route and gets a 404 in
    // the next frame, not the failure two seconds later.
    auto wrongMethod = SendTracked(Request::PostForm("https://h.test/down"));

    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(down->calls, 0);
    ASSERT_EQ(dns->calls, 1);
    EXPECT_EQ(dns->response.result, Result::ConnectionError);
    EXPECT_EQ(dns->response.error, "Cannot resolve destination host");
    EXPECT_EQ(dns->response.status, 0);
    for (auto* o : {unrouted.get(), wrongMethod.get()}) {
        ASSERT_EQ(o->calls, 1);
        EXPECT_EQ(o->response.result, Result::ProtocolError);
        EXPECT_EQ(o->response.status, 404);
    }
    Step(2);
    ASSERT_EQ(down->calls, 1);
    EXPECT_EQ(down->response.result, Result::ConnectionError);
    EXPECT_EQ(down->response.error, "Cannot connect to destination host");
}

TEST_F(FakeClientTest, ErrorStatusKeepsBody) {
    // The route is written without a leading slash and still matches the path of the URL.
    fake.Route("POST", "api/auth/player/forgot-password", Reply::Status(422, R"({"message":"unknown"})"));
    auto outcome = SendTracked(Request::PostJson("https://h.test/api/auth/player/forgot-password", "{}"));
    runtime.hooks().Run(engine::HookPoint::Frame);
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->response.result, Result::ProtocolError);
    EXPECT_EQ(outcome->response.status, 422);
    EXPECT_EQ(outcome->response.body, R"({"message":"unknown"})");
}

TEST_F(FakeClientTest, FullUrlRouteWinsOverPathAndHandlerSeesRequest) {
    fake.Route("GET", "/api/endpoints", Reply::Ok("by path"));
    // The method is matched without regard to case, and a full URL also matches a request that
    // carries a query string.
    fake.Route("get", "https://mirror.test/api/endpoints", Reply::Ok("by url"));
    // A handler builds its reply from the request it receives, here from a form field and a
    // header, which gives "ria|Bearer j".
    fake.Route("POST", "/echo", FakeClient::Handler([](const Request& r) {
                   return Reply::Ok(r.Field("name").value_or("?") + "|" + r.Header("Authorization"));
               }));
    auto main = SendTracked(Request::Get("https://main.test/api/endpoints"));
    auto mirror = SendTracked(Request::Get("https://mirror.test/api/endpoints?x=1"));
    auto echo =
        SendTracked(Request::PostForm("https://h.test/echo", {{"name", "ria"}}).AddHeader("Authorization", "Bearer j"));
    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(main->response.body, "by path");
    EXPECT_EQ(mirror->response.body, "by url");
    EXPECT_EQ(echo->response.body, "ria|Bearer j");

    fake.Route("GET", "/api/endpoints", Reply::Status(500));  // replaces the earlier route
    auto again = SendTracked(Request::Get("https://main.test/api/endpoints"));
    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(again->response.status, 500);
}

TEST_F(FakeClientTest, RecordsEveryRequestInOrder) {
    fake.Route("POST", "/api/login", Reply::Ok());
    // With nothing recorded yet, Last gives an empty request instead of failing.
    EXPECT_EQ(fake.Last().url, "");

    fake.Send(Request::PostForm("https://h.test/api/login", {{"phone", "1"}, {"otp", "2"}}), nullptr);
    // No route exists for this GET, yet it is recorded like the others.
    fake.Send(Request::Get("https://h.test/api/login?retry=1"), nullptr);
    auto json = Request::PostJson("https://h.test/api/other", R"({"a":1})");
    json.timeoutSeconds = 8;
    fake.Send(json, nullptr);

    // No frame has run so far, so requests are recorded when sent, not when answered.
    ASSERT_EQ(fake.requests().size(), 3u);
    EXPECT_EQ(fake.requests()[0].form, (Fields{{"phone", "1"}, {"otp", "2"}}));
    EXPECT_EQ(fake.Count("POST", "/api/login"), 1);
    // The leading slash is optional in lookups too, and the recorded query string is ignored.
    EXPECT_EQ(fake.Count("GET", "api/login"), 1);
    EXPECT_EQ(fake.Count("DELETE", "/api/login"), 0);
    // Without a method to filter by, both the POST and the GET count.
    EXPECT_EQ(fake.RequestsTo("/api/login").size(), 2u);
    EXPECT_EQ(fake.RequestsTo("https://h.test/api/login").size(), 2u);
    EXPECT_EQ(fake.Last().body, R"({"a":1})");
    EXPECT_EQ(fake.Last().timeoutSeconds, 8);

    fake.ClearRequests();
    EXPECT_TRUE(fake.requests().empty());
    runtime.hooks().Run(engine::HookPoint::Frame);  // a null callback is allowed
}

TEST_F(FakeClientTest, CancelledRequestNeverCompletes) {
    fake.Route("GET", "/a", Reply::Ok("a").After(1));
    fake.Route("GET", "/b", Reply::Ok("b").After(1));
    auto a = std::make_shared<int>(0);
    auto b = std::make_shared<int>(0);
    RequestId idA = fake.Send(Request::Get("https://h.test/a"), [a](Response) { ++*a; });
    RequestId idB = 0;
    // A completion that cancels a request due in the same frame stops it.
    fake.Route("GET", "/c", Reply::Ok().After(1));
    // Captures idB by reference, because the id is assigned only by the next Send. This request
    // goes out before /b with the same delay, so its completion runs first and can still stop the
    // other.
    fake.Send(Request::Get("https://h.test/c"), [&](Response) { fake.Cancel(idB); });
    idB = fake.Send(Request::Get("https://h.test/b"), [b](Response) { ++*b; });
    EXPECT_NE(idA, idB);
    fake.Cancel(idA);
    // Makes both remaining requests due in one frame, which is the case the cancelling callback
    // needs.
    Step(5);
    EXPECT_EQ(*a, 0);
    EXPECT_EQ(*b, 0);
    EXPECT_EQ(fake.PendingCount(), 0u);
}

TEST_F(FakeClientTest, RequestSentFromCompletionWaitsForNextFrame) {
    fake.Route("GET", "/first", Reply::Ok());
    fake.Route("GET", "/second", Reply::Ok());
    int second = 0;
    fake.Send(Request::Get("https://h.test/first"),
              [&](Response) { fake.Send(Request::Get("https://h.test/second"), [&](Response) { ++second; }); });
    // The second request has no delay and so is due already, but it still waits. A completion that
    // keeps sending therefore can't hold up a single frame forever.
    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(second, 0);
    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(second, 1);
}

TEST_F(FakeClientTest, RepliesDueInOneFrameArriveInDueOrder) {
    fake.Route("GET", "/late", Reply::Ok().After(2));
    fake.Route("GET", "/early", Reply::Ok().After(1));
    std::vector<std::string> order;
    // Sent as 2, 1 and 2 seconds, then all made due by one step of 3: /early overtakes the /late
    // that was sent before it.
    for (const char* path : {"/late", "/early", "/late"})
        fake.Send(Request::Get(std::string("https://h.test") + path),
                  [&order, path](Response) { order.push_back(path); });
    Step(3);
    EXPECT_EQ(order, (std::vector<std::string>{"/early", "/late", "/late"}));
}

TEST_F(FakeClientTest, DownloadWritesFileAndReportsProgress) {
    fake.Route("GET", "/update.apk", Reply::Ok("APKBYTES"));
    fake.Route("GET", "/missing.apk", Reply::Status(404, "no such file"));
    // The test doesn't create the dl folder, so the download has to.
    auto target = runtime.dataDir() / "dl" / "update.apk";
    auto missing = runtime.dataDir() / "missing.apk";

    auto request = Request::Get("https://h.test/update.apk");
    request.downloadPath = target;
    std::vector<double> progress;
    request.onProgress = [&](double f) { progress.push_back(f); };
    auto ok = SendTracked(request);
    auto bad = Request::Get("https://h.test/missing.apk");
    bad.downloadPath = missing;
    auto failed = SendTracked(bad);
    runtime.hooks().Run(engine::HookPoint::Frame);

    ASSERT_EQ(ok->calls, 1);
    EXPECT_TRUE(ok->response.Succeeded());
    // The bytes went to the file, so the body stays empty.
    EXPECT_EQ(ok->response.body, "");
    std::ifstream in(target, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "APKBYTES");
    // The scripted reply is reported as one finished step, unlike a real transfer, which may
    // report many.
    EXPECT_EQ(progress, std::vector<double>{1.0});

    ASSERT_EQ(failed->calls, 1);
    // An error reply keeps its text in the response and creates no file, even though a download
    // path was set.
    EXPECT_EQ(failed->response.body, "no such file");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(FakeClientLifetimeTest, ClientDestroyedByItsOwnCallbackStopsSafely) {
    auto clock = std::make_shared<ManualClock>();
    Runtime runtime{RuntimeOptions{.clock = clock}};
    auto owned = std::make_unique<FakeClient>();
    // SetClient takes over ownership, so this plain pointer is good only until the first
    // completion destroys the client.
    FakeClient* fake = owned.get();
    fake->Route("GET", "/x", Reply::Ok());
    SetClient(std::move(owned));
    int calls = 0;
    fake->Send(Request::Get("https://h.test/x"), [&](Response) {
        ++calls;
        SetClient(nullptr);  // destroys the fake mid-delivery
    });
    // Due in the same frame as the first request. Once the client is gone the rest of that
    // delivery has to stop, which leaves the count at 1.
    fake->Send(Request::Get("https://h.test/x"), [&](Response) { ++calls; });
    runtime.hooks().Run(engine::HookPoint::Frame);
    EXPECT_EQ(calls, 1);
    runtime.hooks().Run(engine::HookPoint::Frame);  // its hook is gone
}

}  // namespace
}  // namespace engine::http
