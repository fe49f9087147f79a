/*
 * Starts a sandbox server for each test and wraps HTTP calls to it. Restart builds the server and
 * a client for its port; the Post and Get helpers send through that client, and Read turns each
 * result into a Reply. The sign-in, charge, balance and win helpers build on these and work with
 * one demo player. The data folder belongs to the fixture, not to the server, so a test can
 * restart the server on the data it has already written.
 */
#pragma once
// A fresh sandbox per test on a free loopback port, with its own data
// folder, and a cpp-httplib client with the calls the tests make.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

#include "sandbox/sandbox.h"
#include "tests/support/temp_dir.h"

namespace sandboxtest {

using sandbox::Json;

// A status of 0 means that no HTTP response arrived.
struct Reply {
    int status = 0;
    Json body;
};

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(false); }

    void Restart(bool reset) {
        // The old server goes first, so two servers never work on the same data folder at once.
        server_.reset();
        sandbox::Options options;
        options.dataDir = dir_.path();
        options.reset = reset;
        server_ = std::make_unique<sandbox::Sandbox>(options);
        // A failure here ends only Restart. When it comes from SetUp, gtest skips the test body;
        // after a direct call the test goes on.
        ASSERT_TRUE(server_->Start());
        // The client is rebuilt too, because the new server may listen on another port.
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    }

    static Reply Read(const httplib::Result& r) {
        if (!r) return {};
        // With exceptions switched off, a body that is not JSON gives a discarded value, so the
        // status can still be checked.
        return {r->status, Json::parse(r->body, nullptr, false)};
    }

    httplib::Headers Bearer(const std::string& token, const std::string& key = {}) {
        httplib::Headers h{{"Authorization", "Bearer " + token}};
        // Without a key the header is left out altogether, not sent blank.
        if (!key.empty()) h.emplace("Idempotency-Key", key);
        return h;
    }

    Reply Post(const std::string& path, const httplib::Params& form, const httplib::Headers& headers = {}) {
        return Read(client_->Post(path.c_str(), headers, form));
    }
    Reply PostJson(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
        return Read(client_->Post(path.c_str(), headers, body, "application/json"));
    }
    Reply Get(const std::string& path, const httplib::Headers& headers = {}) {
        return Read(client_->Get(path.c_str(), headers));
    }

    // The demo player's session by e-mail.
    Json SignIn() {
        auto r = Post("/api/auth/login-email", {{"email", sandbox::Demo::Email}, {"password", "demo1234"}});
        EXPECT_EQ(r.status, 200);
        return r.body;
    }
    // If the sign-in failed and there is no token text, get throws and the test fails at this
    // point.
    std::string Token() { return SignIn()["token"].get<std::string>(); }

    Reply Charge(const std::string& token, const std::string& key, const std::string& fee = "10",
                 const std::string& seats = "2") {
        // The fee goes into two fields that have to agree: "10" gives the bidamount 10 and the
        // matchkey TwoPlayer10classicLudoMode. Passing the same key again repeats a request under
        // one Idempotency-Key.
        return Post("/api/join/game",
                    {{"playerid", "1001"},
                     {"bidamount", fee},
                     {"game_name", "Ludo Classic"},
                     {"matchkey", "TwoPlayer" + fee + "classicLudoMode"},
                     {"variant", "classic"},
                     {"maxplayers", seats}},
                    Bearer(token, key));
    }

    std::string Balance(const std::string& token) {
        auto r = Post("/api/player/details", {{"playerid", "1001"}}, Bearer(token));
        // The balance is a JSON string, so tests compare it as text.
        return r.body["playerdata"][0]["playcoin"].get<std::string>();
    }

    Reply Win(const std::string& fee, const std::string& amount) {
        return Post("/api/gameplay/status", {{"playerid", "1001"},
                                             {"entrycoin", fee},
                                             {"winamount", amount},
                                             {"status", "win"},
                                             {"wintype", "twoplayerwin"}});
    }

    // Declared first and so destroyed last: the server is gone before its folder object is.
    testsupport::ScopedTempDir dir_{"orvistar-sandbox"};
    std::unique_ptr<sandbox::Sandbox> server_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace sandboxtest
