// Online Ludo end to end: the network room client against the real server
// on loopback. Each player is a device of its own (its own runtime, HTTP
// client and room service), two of them in one room, or one with the bots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "engine/http/curl_client.h"
#include "platform/net/network_room_client.h"
#include "sandbox/sandbox.h"
#include "tests/integration/sandbox_backend.h"
#include "tests/integration/server_fixture.h"
#include "tests/integration/tcp_cutter.h"
#include "tests/support/harness.h"
#include "tests/support/temp_dir.h"

namespace orvistar::integration {
namespace {

using platform::RoomFields;
using platform::RoomPtr;

// Ticket to player id: the server fixture's ticket check answers from this map, so joining with
// "ticket-a" seats "alice". The id must equal the one given to MakePlayer, as Seat looks for it.
const std::map<std::string, std::string> kTickets = {{"ticket-a", "alice"}, {"ticket-b", "bob"}};

// Fast timers, so a Timer match ends in a few seconds.
std::map<std::string, std::string> QuickServer() {
    // The search outlasts every join, so bots stay out of the two-player rooms unless a player
    // asks for them with forceBot.
    return {{"MATCH_SECONDS", "3"},     {"TURN_SECONDS", "5"},       {"BOT_DELAY_MS", "20"},
            {"NO_MOVE_DELAY_MS", "20"}, {"RECONNECT_SECONDS", "10"}, {"SEARCH_SECONDS", "60"}};
}

// Players meet in a room when these options agree. Two seats and "quick" give the key
// "TwoPlayer10Ludoquick", and any other seat count uses the FourPlayer prefix. The order of the
// first two entries matters, because the sandbox test replaces them by index.
RoomFields Options(const std::string& ticket, const std::string& variant, int seats, bool forceBot = false) {
    RoomFields o = {{"jwt", std::string("access-token")},
                    {"matchKey", std::string(seats == 2 ? "TwoPlayer10Ludo" : "FourPlayer10Ludo") + variant},
                    {"variant", variant},
                    {"maxPlayers", seats},
                    {"entryFee", 10},
                    {"totalTurns", 12}};
    // An empty ticket is left out altogether, which is how the refusal test joins without one.
    if (!ticket.empty()) o.emplace_back("matchTicket", ticket);
    if (forceBot) o.emplace_back("forceBot", true);
    return o;
}

// One player: rolls when its turn comes and, when `autoMove`, moves the
// first pawn offered. Records every message, and checks on each that the
// state already shows what the message tells.
struct Player {
    // Set by MakePlayer. Whatever touches the client or the room goes through this device's On.
    testsupport::Harness* device = nullptr;
    int deviceIndex = 0;
    std::string id;
    std::shared_ptr<platform::RoomClient> client;
    // Empty until Attach, which is how Join knows that the handlers are in place.
    RoomPtr room;
    bool autoMove = true;
    // `types` and `payloads` grow together, so one index names the same message in both.
    std::vector<std::string> types;
    std::vector<std::string> payloads;
    std::vector<std::string> stateMismatches;
    // A drop is a lost connection that the client tries to restore. A leave is the end of the room
    // for this player.
    std::vector<int> dropCodes, leaveCodes;
    int reconnects = 0;
    // The handlers capture this Player, so these are cleared before the room is let go.
    std::vector<platform::Removal> removals;

    // Before there is a room or a first state this returns a shared empty value, so predicates can
    // index into it from the first poll without a check of their own.
    const engine::json::Value& State() const {
        static const engine::json::Value none;
        return room && room->State() ? *room->State() : none;
    }
    // Looks for the seat by player id, passing over bots. It gives -1 until the state shows the
    // player seated, and since seats count from 0, React then takes no turn for its own.
    int Seat() const {
        const auto& seats = State()["seats"];
        for (size_t i = 0; i < seats.size(); ++i)
            if (!seats[i]["isBot"].AsBool() && seats[i]["playerRef"].AsString() == id) return static_cast<int>(i);
        return -1;
    }
    int Count(const std::string& type) const { return static_cast<int>(std::count(types.begin(), types.end(), type)); }
    // Searches from the newest message back, testing the unsigned index before lowering it, so an
    // empty list ends the loop at once. The payload is parsed again into a value of its own, and a
    // type not yet received gives an empty one.
    const engine::json::Value Last(const std::string& type) const {
        for (size_t i = types.size(); i-- > 0;)
            if (types[i] == type) return engine::json::Parse(payloads[i]).value;
        return {};
    }

    // Must run on the player's device, and early enough to catch the messages that follow the
    // join. The handlers hold `this`, so the Player may not move: the fixture keeps each one
    // behind a unique_ptr.
    void Attach(RoomPtr r) {
        room = std::move(r);
        removals.clear();
        for (const char* type :
             {"seat_taken", "match_started", "dice_rolled", "pawn_moved", "turn_advanced", "timer_skip",
              "seat_reconnecting", "seat_reconnected", "seat_eliminated", "match_finished"}) {
            // The message is recorded before it is checked and answered, so Count and Last already
            // include it when React sends a reply. The type names are literals, so capturing the
            // pointer is enough.
            removals.push_back(room->OnMessage(type, [this, type](const engine::json::Value& payload) {
                types.push_back(type);
                payloads.push_back(payload.Raw());
                Check(type, payload);
                React(type, payload);
            }));
        }
        removals.push_back(room->OnDrop([this](int code) { dropCodes.push_back(code); }));
        removals.push_back(room->OnLeave([this](int code) { leaveCodes.push_back(code); }));
        removals.push_back(room->OnReconnect([this] { ++reconnects; }));
    }

    // Runs inside the message handler, so it compares the message with the state as it is at that
    // moment. A message that overtakes its state change is noted in `stateMismatches`, which the
    // tests expect to be empty.
    void Check(const std::string& type, const engine::json::Value& p) {
        const auto& s = State();
        auto mismatch = [&](const std::string& what) { stateMismatches.push_back(type + ": " + what); };
        if (type == "dice_rolled" &&
            (s["diceValue"].AsInt() != p["value"].AsInt() || s["turnSeat"].AsInt() != p["seat"].AsInt()))
            mismatch("state dice " + s["diceValue"].AsString() + " seat " + s["turnSeat"].AsString());
        if (type == "pawn_moved") {
            // The pawns of all seats lie in one list, four to a seat: pawn 1 of seat 2 is entry 2
            // * 4 + 1 = 9.
            const int index = p["seat"].AsInt() * 4 + p["pawn"].AsInt();
            if (s["pawns"][static_cast<size_t>(index)]["pos"].AsInt() != p["to"].AsInt()) mismatch("pawn position");
        }
        if (type == "turn_advanced" && s["turnSeat"].AsInt() != p["seat"].AsInt()) mismatch("turn seat");
        if (type == "match_started" && s["phase"].AsString() != "playing") mismatch("phase");
        if (type == "match_finished" &&
            (s["phase"].AsString() != "finished" || s["winnerSeat"].AsInt() != p["winner"].AsInt()))
            mismatch("finish");
    }

    // Plays by answering messages, with no timer of its own. The seat on turn is called "turn" in
    // match_started and "seat" in turn_advanced. A roll that leaves nothing movable gets no
    // answer, and with `autoMove` off neither does a roll that does, so the turn stays open.
    void React(const std::string& type, const engine::json::Value& p) {
        const int me = Seat();
        if ((type == "match_started" && p["turn"].AsInt() == me) ||
            (type == "turn_advanced" && p["seat"].AsInt() == me))
            room->Send("roll");
        if (type == "dice_rolled" && autoMove && p["seat"].AsInt() == me && p["movable"].size() > 0)
            room->Send("move", {{"pawn", p["movable"][0].AsInt()}});
    }
};

class OnlineLudo : public ::testing::Test {
protected:
    // Retries start after 0.05 s and wait 0.5 s at the most, which leaves room for many attempts
    // within the server's 10 seconds for a reconnection.
    void SetUp() override {
        for (int i = 0; i < d.size(); ++i)
            d[i].On([] {
                engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
                platform::net::NetworkRoomOptions options;
                options.backoffMinSeconds = 0.05;
                options.backoffMaxSeconds = 0.5;
                platform::net::NetworkRoomService::Install(options);
            });
    }
    // Runs before the members are destroyed, while each runtime can still be made current.
    // Handlers go first, then the room, then the client that made it.
    void TearDown() override {
        // Rooms end with the device that made them.
        for (auto& p : players_)
            d[p->deviceIndex].On([&p] {
                p->removals.clear();
                p->room.reset();
                p->client.reset();
            });
    }

    void StartServer(std::map<std::string, std::string> env = QuickServer()) {
        // A later call would replace the server. Tests that need two processes keep them as locals
        // and do not call this.
        server_ = std::make_unique<ServerProcess>(kTickets, std::move(env));
        ASSERT_TRUE(server_->ok()) << "the server did not start";
    }

    // A player on device `device` (0 or 1).
    Player* MakePlayer(const std::string& id, int device, std::string endpoint = {}) {
        // The pointer stays good as the list grows, because the vector holds owners and not the
        // players themselves. The fixture keeps ownership until the test ends.
        auto* p = players_.emplace_back(std::make_unique<Player>()).get();
        p->id = id;
        p->deviceIndex = device;
        p->device = &d[device];
        p->device->On([&] {
            // `server_` is only read when no endpoint is given, so a test with servers of its own
            // must pass one.
            p->client = platform::CreateRoomClient(endpoint.empty() ? server_->endpoint() : endpoint);
            p->client->SetAuthToken("access-token");
        });
        return p;
    }

    // Joins and waits for the room; empty on failure, with the error in `error`.
    // The handlers go on as the join completes, as the app's awaiting flow
    // does, so no message behind the join is missed.
    RoomPtr Join(Player& p, const RoomFields& options, std::string* error = nullptr) {
        // Meant for a player without a room: one already set would end the wait at once, whatever
        // became of the new request.
        auto task = p.device->On([&] { return p.client->JoinOrCreate("ludo", options); });
        // The continuation holds its own copy of the task, so the result is there when it runs. A
        // failed join attaches nothing.
        task.OnCompleted([&p, task] {
            if (task.IsCompletedSuccessfully()) p.Attach(task.Result());
        });
        // The task completes on the worker; the handlers go on in the main
        // thread's continuation.
        if (!PumpUntil(
                d, [&] { return p.room || (task.IsCompleted() && !task.IsCompletedSuccessfully()); }, 15))
            return nullptr;
        // Reached with either an attached room or a failed task. A timeout has returned above and
        // leaves `error` as it was.
        if (!task.IsCompletedSuccessfully()) {
            if (error) *error = task.Error();
            return nullptr;
        }
        return p.room;
    }

    bool Pump(const std::function<bool()>& done, double seconds = 20) { return PumpUntil(d, done, seconds); }

    // Both join a Classic room; play goes on until alice has rolled and must
    // still choose her pawn.
    bool UntilAliceMustMove(Player* a, Player* b) {
        // Turned off before the join, so that not even the first roll is answered with a move. Bob
        // keeps moving by himself, which brings the turn back to alice as often as needed.
        a->autoMove = false;
        if (!Join(*a, Options("ticket-a", "classic", 2)) || !Join(*b, Options("ticket-b", "classic", 2))) return false;
        return Pump([&] {
            // The latest roll must be alice's and the state must still wait for a move: a roll
            // with no movable pawn does not count, and play goes on.
            return a->Count("dice_rolled") && a->Last("dice_rolled")["seat"].AsInt() == a->Seat() &&
                   a->State()["waitingForMove"].AsBool();
        });
    }

    // Reverse destruction releases the players first, then the server, and the devices last.
    testsupport::Devices d{2};
    std::unique_ptr<ServerProcess> server_;
    std::vector<std::unique_ptr<Player>> players_;
};

TEST_F(OnlineLudo, TwoPlayersPlayOneRoomToTheFinishTheServerDeclares) {
    StartServer();
    auto a = MakePlayer("alice", 0), b = MakePlayer("bob", 1);
    // Alice joins first and opens the room; bob's matching options bring him into it.
    ASSERT_TRUE(Join(*a, Options("ticket-a", "quick", 2)));
    ASSERT_TRUE(Join(*b, Options("ticket-b", "quick", 2)));
    EXPECT_EQ(a->room->Id(), b->room->Id());
    ASSERT_TRUE(Pump([&] { return a->Count("match_finished") && b->Count("match_finished"); }));

    for (Player* p : {a, b}) {
        SCOPED_TRACE(p->id);
        // The names are in seat order, and alice, who came first, has seat 0.
        EXPECT_EQ(p->Last("match_started")["names"].Raw(), R"(["Name of alice","Name of bob"])");
        EXPECT_GT(p->Count("pawn_moved"), 0);
        // The clock ran out, or a seat brought every pawn home first.
        const auto finish = p->Last("match_finished");
        const std::string reason = finish["reason"].AsString();
        EXPECT_TRUE(reason == "time" || reason == "completed") << reason;
        if (reason == "completed") {
            // A finish before the clock means that the winner has all four pawns home.
            EXPECT_EQ(p->State()["seats"][finish["winner"].AsInt(0)]["finishedPawns"].AsInt(), 4);
        }
        EXPECT_EQ(p->State()["phase"].AsString(), "finished");
        EXPECT_TRUE(p->stateMismatches.empty()) << p->stateMismatches.front();
        EXPECT_TRUE(p->room->GetReconnectionToken().has_value());
    }
    // Both saw the same match.
    EXPECT_EQ(a->Last("match_finished").Raw(), b->Last("match_finished").Raw());
    EXPECT_EQ(a->Count("dice_rolled"), b->Count("dice_rolled"));
    // The seats must be 0 and 1 in either order. A player not found has -1, and no seat in this
    // room would bring the sum back to 1.
    EXPECT_EQ(a->Seat() + b->Seat(), 1);
    // The server checked both tickets with the back-end.
    ASSERT_EQ(server_->checks().size(), 2u);
    // The checks are kept in the order they came, and alice joined first.
    EXPECT_NE(server_->checks()[0].find("ticket-a"), std::string::npos);

    // A consented leave ends the room for good. The single code shows that the client took it
    // neither for a drop nor for something to retry.
    auto leave = a->device->On([&] { return a->room->Leave(true); });
    ASSERT_TRUE(Pump([&] { return leave.IsCompleted(); }, 5));
    EXPECT_EQ(a->leaveCodes, std::vector<int>{platform::kCloseConsented});
}

TEST_F(OnlineLudo, BotsFillTheRoomAndPlayTheirTurns) {
    StartServer();
    auto a = MakePlayer("alice", 0);
    // The search lasts 60 seconds here, so it is the forceBot option that fills the other three
    // seats in time.
    ASSERT_TRUE(Join(*a, Options("ticket-a", "quick", 4, /*forceBot=*/true)));
    ASSERT_TRUE(Pump([&] { return a->Count("match_finished") > 0; }));
    // One message per seat, alice's own included, so this also shows that the handlers were
    // attached before the first of them arrived.
    EXPECT_EQ(a->Count("seat_taken"), 4);
    const auto& seats = a->State()["seats"];
    ASSERT_EQ(seats.size(), 4u);
    int bots = 0;
    for (const auto& seat : seats.items()) bots += seat["isBot"].AsBool();
    EXPECT_EQ(bots, 3);
    // Bots rolled and moved on their own.
    int botMoves = 0;
    // Walks the two parallel lists and counts the pawn moves of every seat but alice's, whose
    // moves are sent by React.
    for (size_t i = 0; i < a->types.size(); ++i)
        if (a->types[i] == "pawn_moved" && engine::json::Parse(a->payloads[i]).value["seat"].AsInt() != a->Seat())
            ++botMoves;
    EXPECT_GT(botMoves, 0);
    EXPECT_TRUE(a->stateMismatches.empty()) << a->stateMismatches.front();
}

TEST_F(OnlineLudo, AJoinWithoutAGoodTicketIsRefused) {
    StartServer();
    struct Case {
        const char* what;
        std::string ticket;
        const char* error;
    };
    // The two refusals have different texts: one ticket is sent and rejected, the other is never
    // sent.
    for (const Case& c : {Case{"forged", "forged-ticket", "The match ticket was refused."},
                          Case{"none", "", "A match ticket is required."}}) {
        SCOPED_TRACE(c.what);
        auto p = MakePlayer("mallory", 1);
        std::string error;
        // A join that merely timed out would leave `error` empty and fail the comparison below, so
        // a real answer is needed.
        EXPECT_FALSE(Join(*p, Options(c.ticket, "classic", 2), &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(OnlineLudo, AnAddressOffThisMachineMustBeSecure) {
    // No server is started: the client itself turns the address down. The task has already failed
    // when the call returns, so nothing is pumped.
    auto task = d[0].On([] {
        return platform::CreateRoomClient("ws://192.0.2.1:2567")
            ->JoinOrCreate("ludo", Options("ticket-a", "classic", 2));
    });
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.Error(), "Only wss:// room server addresses are allowed off this machine.");
}

// Classic with a long match, so the match is still on after the drop.
std::map<std::string, std::string> SlowServer() {
    // Only the turn limit changes, from 5 to 30 seconds, so that alice's open turn cannot run out
    // while she is away.
    auto env = QuickServer();
    env["TURN_SECONDS"] = "30";
    return env;
}

TEST_F(OnlineLudo, ALostConnectionMidTurnComesBackByItselfWithTheTurnIntact) {
    StartServer(SlowServer());
    // Alice's connection runs through the cutter and bob's goes straight to the server, so a cut
    // hits her alone and he can witness it.
    TcpCutter cutter(server_->port());
    auto a = MakePlayer("alice", 0, "ws://127.0.0.1:" + std::to_string(cutter.port())), b = MakePlayer("bob", 1);
    ASSERT_TRUE(UntilAliceMustMove(a, b));
    // Noted before the cut, to be compared with the state after the return and with the steps of
    // the move.
    const int dice = a->State()["diceValue"].AsInt();

    cutter.CutAll();
    // Both sides must agree: alice's client has reconnected, and the server has told bob that her
    // seat is back.
    ASSERT_TRUE(Pump([&] { return a->reconnects == 1 && b->Count("seat_reconnected") == 1; }));
    EXPECT_EQ(a->dropCodes, std::vector<int>{platform::kCloseAbnormal});
    EXPECT_EQ(b->Last("seat_reconnecting")["seat"].AsInt(), a->Seat());
    // The same room object lives on through the drop, with its handlers, so nothing is attached
    // again and no leave is reported.
    EXPECT_TRUE(a->leaveCodes.empty());
    // The turn is where it was: alice still chooses her pawn.
    EXPECT_TRUE(a->State()["waitingForMove"].AsBool());
    EXPECT_EQ(a->State()["diceValue"].AsInt(), dice);
    // The choice comes from the roll received before the cut. That the server still accepts it
    // shows that the turn survived.
    const int pawn = a->Last("dice_rolled")["movable"][0].AsInt();
    a->device->On([&] { a->room->Send("move", {{"pawn", pawn}}); });
    ASSERT_TRUE(Pump([&] { return b->Count("pawn_moved") && b->Last("pawn_moved")["seat"].AsInt() == a->Seat(); }));
    EXPECT_EQ(b->Last("pawn_moved")["steps"].AsInt(), dice);
}

TEST_F(OnlineLudo, AReturningPlayerTakesTheSeatBackByToken) {
    StartServer(SlowServer());
    auto a = MakePlayer("alice", 0), b = MakePlayer("bob", 1);
    ASSERT_TRUE(UntilAliceMustMove(a, b));
    const int seat = a->Seat();
    // Copied out before the room is released, since it is all that the returning player has to go
    // by.
    const auto token = a->room->GetReconnectionToken();
    ASSERT_TRUE(token.has_value());
    // Taken from the first player's record, because the one who returns has not received that
    // roll.
    const int pawn = a->Last("dice_rolled")["movable"][0].AsInt();

    // The app goes away without a word: its socket just closes.
    a->device->On([&] {
        // Leave is not called, so the server holds the seat for a return, as bob's message shows.
        a->removals.clear();
        a->room.reset();
    });
    ASSERT_TRUE(Pump([&] { return b->Count("seat_reconnecting") == 1; }));

    auto again = MakePlayer("alice", 0);
    auto task = again->device->On([&] { return again->client->Reconnect(*token); });
    ASSERT_TRUE(Pump([&] { return task.IsCompleted(); }));
    ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
    // Set before Attach, so that the open move is left for the test to make.
    again->autoMove = false;
    again->device->On([&] { again->Attach(task.Result()); });
    // Seat and the checks below read the state, which may come after the reconnection itself has
    // completed.
    auto first = again->device->On([&] { return again->room->WaitForFirstState(); });
    ASSERT_TRUE(Pump([&] { return first.IsCompleted(); }));
    EXPECT_EQ(again->room->Id(), token->roomId);
    EXPECT_EQ(again->Seat(), seat);
    EXPECT_TRUE(again->State()["waitingForMove"].AsBool());
    ASSERT_TRUE(Pump([&] { return b->Count("seat_reconnected") == 1; }));
    again->device->On([&] { again->room->Send("move", {{"pawn", pawn}}); });
    ASSERT_TRUE(Pump([&] { return b->Count("pawn_moved") && b->Last("pawn_moved")["seat"].AsInt() == seat; }));

    // A token once used is spent.
    auto spent = MakePlayer("alice", 1);
    // Tried from the other device while the seat is taken again, the same token must now fail.
    auto refused = spent->device->On([&] { return spent->client->Reconnect(*token); });
    ASSERT_TRUE(Pump([&] { return refused.IsCompleted(); }));
    EXPECT_TRUE(refused.IsFaulted());
}

}  // namespace
}  // namespace orvistar::integration

namespace orvistar::integration {
namespace {

TEST_F(OnlineLudo, TwoServerProcessesOnOneRedisSeatPlayersOfEitherInOneRoom) {
    // Declared before the two servers, so it is destroyed after them and is there for as long as
    // they run.
    RedisProcess redis;
    ASSERT_TRUE(redis.ok()) << "redis-server did not start";
    auto env = QuickServer();
    env["REDIS_URL"] = redis.url();
    // Both get the same environment, so the Redis address is what links them. The fixture's own
    // server is not used, and each player is given an endpoint explicitly.
    ServerProcess first(kTickets, env), second(kTickets, env);
    ASSERT_TRUE(first.ok() && second.ok());
    auto a = MakePlayer("alice", 0, first.endpoint()), b = MakePlayer("bob", 1, second.endpoint());
    ASSERT_TRUE(Join(*a, Options("ticket-a", "quick", 2)));
    ASSERT_TRUE(Join(*b, Options("ticket-b", "quick", 2)));
    // Each player talks to a different process, so equal ids mean that the second one found the
    // room opened through the first.
    EXPECT_EQ(a->room->Id(), b->room->Id());
    ASSERT_TRUE(Pump([&] { return a->Count("match_finished") && b->Count("match_finished"); }));
    EXPECT_EQ(a->Last("match_finished").Raw(), b->Last("match_finished").Raw());
    EXPECT_GT(b->Count("pawn_moved"), 0);
    EXPECT_TRUE(b->stateMismatches.empty()) << b->stateMismatches.front();
}

// wss through a TLS listener with a certificate made for this test: refused
// while the certificate is not trusted, a whole match once it is. Matchmaking
// goes to the server directly; the WebSocket crosses the TLS listener.
TEST_F(OnlineLudo, WssPlaysAMatchThroughATrustedCertificateAndRefusesAnUntrustedOne) {
    StartServer();
    testsupport::ScopedTempDir dir("orvistar-tls");
    TlsFront tls(server_->port(), dir.path());
    ASSERT_TRUE(tls.ok()) << "the TLS listener did not start";
    // DivertedClient maps the first address to the second, which sends the HTTP part of a join
    // around the listener. Only the WebSocket then meets the certificate.
    const std::string secure = "https://localhost:" + std::to_string(tls.port());
    const std::string plain = "http://127.0.0.1:" + std::to_string(server_->port());
    // Replaces the client from SetUp on both devices before any player is made.
    for (int i = 0; i < d.size(); ++i)
        d[i].On([&] { engine::http::SetClient(std::make_unique<DivertedClient>(secure, plain)); });
    const std::string wss = "wss://localhost:" + std::to_string(tls.port());

    auto untrusted = MakePlayer("alice", 0, wss);
    std::string error;
    // This attempt asks for "classic", so its match key differs from that of the "quick" match
    // played below.
    EXPECT_FALSE(Join(*untrusted, Options("ticket-a", "classic", 2), &error));
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;

    // Created only after the refusal has been seen. The same address now works, so trust in the
    // certificate is what made the difference, and it lasts while this object lives.
    TrustOnly trust(tls.certFile());
    auto a = MakePlayer("alice", 0, wss), b = MakePlayer("bob", 1, wss);
    ASSERT_TRUE(Join(*a, Options("ticket-a", "quick", 2)));
    ASSERT_TRUE(Join(*b, Options("ticket-b", "quick", 2)));
    EXPECT_EQ(a->room->Id(), b->room->Id());
    ASSERT_TRUE(Pump([&] { return a->Count("match_finished") && b->Count("match_finished"); }));
    EXPECT_EQ(a->Last("match_finished").Raw(), b->Last("match_finished").Raw());
    EXPECT_TRUE(a->stateMismatches.empty()) << a->stateMismatches.front();
}

// The whole money path against the sandbox back-end: the entry charge
// issues the ticket, the server checks it there, bots fill the room, and
// the result is credited once.
TEST_F(OnlineLudo, ASandboxEntryPaysForTheSeatAndItsResultIsCreditedOnce) {
    // Issues the tickets, answers the server's checks and keeps the balance, so it must be running
    // before its address goes into the environment.
    SandboxBackEnd back("orvistar-sandbox-ludo");
    ASSERT_TRUE(back.Start());
    auto& backend = back.server;
    auto env = QuickServer();
    env["TICKET_CHECK_URL"] = backend.BaseUrl() + "api/match/ticket";
    StartServer(env);

    httplib::Client http("127.0.0.1", backend.port());
    const std::string token = backend.IssueAccessToken(1001);
    // The key marks the charge as one and the same entry, however often it is posted.
    const httplib::Headers bearer{{"Authorization", "Bearer " + token}, {"Idempotency-Key", "entry-1"}};
    const httplib::Params charge{{"playerid", "1001"},        {"bidamount", "10"},
                                 {"game_name", "Ludo Timer"}, {"matchkey", "FourPlayer10Ludoquick"},
                                 {"variant", "quick"},        {"maxplayers", "4"}};
    auto paid = http.Post("/api/join/game", bearer, charge);
    ASSERT_TRUE(paid);
    const auto entry = sandbox::Json::parse(paid->body);
    ASSERT_EQ(entry["notice"], "Coins Updated") << paid->body;
    // The repeated charge must return the first ticket and not sell a second one. The final
    // balance shows that the fee was taken once.
    EXPECT_EQ(sandbox::Json::parse(http.Post("/api/join/game", bearer, charge)->body)["matchTicket"],
              entry["matchTicket"]);

    // The id is the sandbox's player number, which the ticket check hands to the server and by
    // which Seat finds the player.
    auto a = MakePlayer("1001", 0);
    // Replaces the placeholder token that MakePlayer sets.
    d[0].On([&] { a->client->SetAuthToken(token); });
    RoomFields join = Options(entry["matchTicket"].get<std::string>(), "quick", 4, /*forceBot=*/true);
    // Relies on Options putting the jwt first and the match key second. The key has to equal the
    // one in the charge above, as the ticket was bought for that match.
    join[0] = {"jwt", token};
    join[1] = {"matchKey", std::string("FourPlayer10Ludoquick")};
    ASSERT_TRUE(Join(*a, join));
    ASSERT_TRUE(Pump([&] { return a->Count("match_finished") > 0; }));
    EXPECT_GE(a->Seat(), 0);  // seated as the sandbox's player

    const bool won = a->Last("match_finished")["winner"].AsInt() == a->Seat();
    // The amount is the prize of 30 less the fee of 10. It is sent with a loss as well, which must
    // credit nothing.
    const httplib::Params result{{"playerid", "1001"},
                                 {"entrycoin", "10"},
                                 {"winamount", "20"},
                                 {"status", won ? "win" : "loss"},
                                 {"wintype", "fourplayerwin"}};
    // The first report settles the match, and the identical second one is refused.
    EXPECT_EQ(http.Post("/api/gameplay/status", result)->status, 200);
    EXPECT_EQ(http.Post("/api/gameplay/status", result)->status, 409);
    // Read after both reports, so a prize credited twice would show here as 695.
    auto details =
        sandbox::Json::parse(http.Post("/api/player/details", httplib::Headers{{"Authorization", "Bearer " + token}},
                                       httplib::Params{{"playerid", "1001"}})
                                 ->body);
    // 645 less the fee, plus the first prize of 30 when the player won.
    EXPECT_EQ(details["playerdata"][0]["playcoin"], won ? "665" : "635");
}

}  // namespace
}  // namespace orvistar::integration
