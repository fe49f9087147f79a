/*
 * Builds the world that the adapter tests run in and gives them one call for each thing the server
 * or the player does. The server's side keeps a LudoState that the tests edit and push as JSON,
 * and sends messages next to it; neither reaches the adapter before frames are stepped, so actions
 * are followed by Deliver() or one of the settling calls. The board is read through the adapter's
 * map from server seats to board slots, because the two need not agree. Taps go in as input at the
 * centre of the object on screen, and their effect is read from the messages the room received. A
 * room has to be joined before any of this works.
 */
#pragma once
// The real "LudoGame" scene driven by the room-server adapter against a
// LocalRoomServer: a signed-in player ("me") joins a room whose state the
// test writes, the scene loads, the adapter attaches, and the test plays the
// server's side (state updates and messages) and the player's taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/roomserver/ludo_state.h"
#include "app/scenes/ludo_game_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/rect_transform.h"
#include "platform/local_room_server.h"
#include "tests/support/harness.h"

namespace orvistar::adapter_testing {

using colyseus::LudoState;
using engine::LogCapture;
using engine::LogLevel;
using engine::Prefs;
using platform::JoinOutcome;
using platform::LocalRoomServer;
using platform::ServerRoom;

// One seat as a test writes it. The fields are in the order of use, so {"me"} is a human without a
// name and {"bot_2", true} a bot.
struct SeatSpec {
    std::string ref;
    bool bot = false;
    std::string name;
};

inline LudoState MakeState(const std::vector<SeatSpec>& seats, std::string phase = "playing", int turn = 0) {
    LudoState s;
    s.phase = std::move(phase);
    s.variant = "classic";
    for (const auto& spec : seats) {
        colyseus::LudoSeatState seat;
        seat.playerRef = spec.ref;
        seat.isBot = spec.bot;
        seat.displayName = spec.name;
        s.seats.push_back(seat);
    }
    // Every seat has four pawns, so two seats give 8 entries and four give 16. They keep their
    // default values; tests place pawns on the board directly.
    s.pawns.resize(seats.size() * 4);
    s.turnSeat = turn;
    return s;
}

class AdapterTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them; the rest
    // works on top of the engine it holds.
    testsupport::Harness h;
    LogCapture logs;
    // Installed while the fixture is constructed, so it is in place before SetUp() creates the
    // network manager.
    std::shared_ptr<LocalRoomServer> server = LocalRoomServer::Install();
    ColyseusNetworkManager* net = nullptr;
    // Points to the room joined last and is replaced by each Join(). A test that needs the earlier
    // room has to keep its own copy. It is null until the first join.
    ServerRoom* room = nullptr;
    // Set by JoinAndLoad() only; a test that calls Join() itself gets the client's room as the
    // return value.
    colyseus::LudoRoomPtr clientRoom;
    // The server's view as the test last wrote it. Changes stay here until Push() sends the whole
    // state.
    LudoState state;

    void SetUp() override {
        // "Home" is an empty scene: it gives the tests a place outside the match where no board or
        // controller exists.
        engine::SceneManager::RegisterScene("Home", [] {});
        RegisterLudoGameScene(h.engine());
        h.LoadScene("Home");
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "me");
        Prefs::SetInt("IS_LUDO_CLASSIC", 1);
        net = ColyseusNetworkManager::Ensure();
    }

    // Writes the choices that a player would have made in the menus into the game manager.
    // Anything but 4 seats is set up as a two-player game.
    static void Setup(int seats) {
        auto& gm = GameManager::Instance();
        gm.type = seats == 4 ? MyGameType::FourPlayer : MyGameType::TwoPlayer;
        gm.requiredPlayers = seats;
        gm.payoutCoins = 10;
    }

    // Joins a room with state `s` outside a search.
    colyseus::LudoRoomPtr Join(const LudoState& s, JoinOutcome outcome = JoinOutcome::Accept()) {
        // Chooses the table by the number of seats in the state: up to two make a two-seat game,
        // more make a four-seat one.
        Setup(static_cast<int>(s.seats.size()) > 2 ? 4 : 2);
        state = s;
        // The answer must be queued before the request goes out, as the server uses it for the
        // next join.
        server->QueueJoin(outcome.WithState(colyseus::ToJson(s)));
        auto join = net->JoinLudoAsync("jwt-abc", "TwoPlayer10classicLudoMode", "classic",
                                       GameManager::Instance().requiredPlayers, 10, 12, "", false);
        // Up to the 3 s the client waits for the previous room's leave.
        EXPECT_TRUE(h.RunUntil([&] { return join.IsCompleted(); }, 300));
        room = server->LastRoom();
        // Null tells the caller that the join failed, for example with another outcome than
        // Accept.
        return join.IsCompletedSuccessfully() ? join.Result() : nullptr;
    }

    // Joins, loads "LudoGame" and steps until the adapter is attached.
    void JoinAndLoad(const LudoState& s) {
        clientRoom = Join(s);
        // A failure here ends only this helper. The calling test goes on, so later checks may fail
        // as a consequence of this one.
        ASSERT_TRUE(clientRoom);
        h.LoadScene(kLudoGameScene);
        ASSERT_TRUE(h.RunUntil([&] { return Adapter() && Adapter()->attached; }, 60));
        h.Frames(2);
    }

    static LudoColyseusAdapter* Adapter() { return LudoColyseusAdapter::Instance(); }
    static GameGUIController* Gui() { return engine::FindObjectOfType<GameGUIController>(); }
    // Null when the current mini game is not the ludo board.
    static LudoGameController* Board() {
        return dynamic_cast<LudoGameController*>(GameManager::Instance().miniGame.get());
    }

    // ---- the server's side ----
    void Push() { room->SetState(colyseus::ToJson(state)); }
    // Broadcasts at once on the server's side, without changing the state. Calls made one after
    // the other before a Deliver() arrive together, which the tests for message order make use of.
    void Send(std::string type, std::string json = {}) { room->Broadcast(std::move(type), std::move(json)); }
    // Delivers what was pushed or sent (the server answers on the next frame).
    void Deliver(int frames = 1) { h.Frames(frames); }
    // The defaults describe a fresh turn: no move awaited and no dice value, so an earlier roll is
    // wiped from the state.
    void SetTurn(int seat, bool waitingForMove = false, int dice = 0) {
        state.turnSeat = seat;
        state.waitingForMove = waitingForMove;
        state.diceValue = dice;
        Push();
    }
    // The state saying `seat` rolled `value`, then the message.
    void Roll(int seat, int value, const std::vector<int>& movable) {
        // The state is pushed before the message, so the adapter already finds the matching dice
        // when the message arrives. A move is awaited only if some pawn can move. The seat must
        // exist in the state, since it is used as an index.
        state.turnSeat = seat;
        state.diceValue = value;
        state.waitingForMove = !movable.empty();
        state.seats[seat].movable.assign(movable.begin(), movable.end());
        Push();
        std::string list;
        // Puts a comma before every entry but the first, so {0, 1} becomes "0,1" and an empty list
        // stays empty, giving "movable":[].
        for (int m : movable) list += (list.empty() ? "" : ",") + std::to_string(m);
        Send("dice_rolled", R"({"seat":)" + std::to_string(seat) + R"(,"value":)" + std::to_string(value) +
                                R"(,"movable":[)" + list + "]}");
    }
    // Sends the message only. The pawns in the state are not touched, and nothing checks that
    // from, steps and to fit together, so tests can send contradictions on purpose.
    void Moved(int seat, int pawn, int steps, int from, int to, const std::string& captures = "[]",
               bool extra = false) {
        Send("pawn_moved", R"({"seat":)" + std::to_string(seat) + R"(,"pawn":)" + std::to_string(pawn) +
                               R"(,"steps":)" + std::to_string(steps) + R"(,"from":)" + std::to_string(from) +
                               R"(,"to":)" + std::to_string(to) + R"(,"captures":)" + captures + R"(,"extraTurn":)" +
                               (extra ? "true" : "false") + "}");
    }
    // Pushes the new turn and then announces it. The extra flag is carried by the message alone.
    void Advance(int seat, bool extra = false) {
        SetTurn(seat);
        Send("turn_advanced",
             R"({"seat":)" + std::to_string(seat) + R"(,"extraTurn":)" + (extra ? "true" : "false") + "}");
    }

    // ---- what the board shows ----
    int SlotOf(int seat) const {
        // Returns -1 for a seat that has no slot, for example before the board is laid out.
        auto it = Adapter()->seatToPlayerObject.find(seat);
        return it == Adapter()->seatToPlayerObject.end() ? -1 : it->second;
    }
    PlayerObject* SeatObject(int seat) const { return Adapter()->SlotObject(SlotOf(seat)); }
    LudoPawnController* PawnOfSeat(int seat, int pawn) const { return Adapter()->PawnOf(SlotOf(seat), pawn); }
    GameDiceController* DiceOfSeat(int seat) const {
        auto* po = SeatObject(seat);
        // Null if the seat has no player object or no dice yet, so a test can ask at any time
        // after attaching.
        return po && po->dice ? po->dice->GetComponent<GameDiceController>() : nullptr;
    }
    PlayerAvatarController* PanelOfSeat(int seat) const {
        auto* po = SeatObject(seat);
        return po && po->AvatarObject ? po->AvatarObject->GetComponent<PlayerAvatarController>() : nullptr;
    }
    // The numbers come out in ascending order, so they can be compared with a plain list.
    std::vector<int> Lit(int seat) const {
        std::vector<int> out;
        for (int j = 0; j < 4; ++j)
            if (auto* p = PawnOfSeat(seat, j); p && p->highlight && p->highlight->activeSelf()) out.push_back(j);
        return out;
    }
    int Position(int seat, int pawn) const {
        auto* p = PawnOfSeat(seat, pawn);
        // -99 stands for "no such pawn" and stays apart from -1, which is a pawn in its base.
        return p ? p->currentPosition : -99;
    }
    bool Walking(int seat) const {
        for (int j = 0; j < 4; ++j)
            if (auto* p = PawnOfSeat(seat, j); p && p->IsWalking()) return true;
        return false;
    }
    // Steps until no pawn of the seats walks.
    void SettleWalks(int frames = 240) {
        // Stops as soon as all pawns stand still. The result is not checked: if a walk outlasts
        // the frames, the caller's next check of a position has to show it.
        h.RunUntil(
            [&] {
                // Goes by the seats in the test's own state, so that state has to match the room
                // being played.
                for (int s = 0; s < static_cast<int>(state.seats.size()); ++s)
                    if (Walking(s)) return false;
                return true;
            },
            frames);
    }
    // Lets every dice animation (0.6 s) end.
    void SettleDice() { h.RunFor(0.7); }

    // ---- the player's taps ----
    static engine::Vector2 CentreOf(engine::GameObject* go) {
        return engine::GetRectTransform(go)->worldRect().center();
    }
    void TapDice(int mySeat) {
        // The dice must exist, as the pointer is not checked. The tap is only queued here, and the
        // step after it lets the engine handle it.
        engine::input::Inject::Tap(CentreOf(DiceOfSeat(mySeat)->gameObject()));
        h.Step();
    }
    void TapPawn(int seat, int pawn) {
        engine::input::Inject::Tap(CentreOf(PawnOfSeat(seat, pawn)->gameObject()));
        h.Step();
    }

    // ---- what the server received ----
    std::vector<int> MovesSent() const {
        // Lists the pawns of all moves since the room was joined, in the order received. Messages
        // without a payload or without a 32-bit integer under "pawn" are left out, so a malformed
        // move shows as a missing entry.
        std::vector<int> out;
        for (const auto& r : room->received())
            if (r.type == "move" && r.payload)
                if (auto* v = platform::FindRoomField(*r.payload, "pawn"))
                    if (auto* i = std::get_if<std::int32_t>(v)) out.push_back(*i);
        return out;
    }
    // Counts from the start of the room and not from the last call, so a second roll in one test
    // makes 2.
    int Rolls() const { return room->Count("roll"); }

    bool Logged(std::string_view text) const { return logs.Contains(text); }
    bool Logged(LogLevel level, std::string_view text) const { return logs.Contains(level, text); }
};

}  // namespace orvistar::adapter_testing
