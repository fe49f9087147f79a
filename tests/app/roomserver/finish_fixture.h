#pragma once
// A match on the real "LudoGame" scene brought to its end by the room
// server: the finish written into the room state, then "match_finished" or
// "seat_eliminated", and what the player sees and the back-end receives.
#include <string>
#include <vector>

#include "app/roomserver/game_over_sheet.h"
#include "engine/http/fake_client.h"
#include "engine/ui/event_data.h"
#include "tests/app/roomserver/adapter_fixture.h"

namespace orvistar::adapter_testing {

inline const std::string kInactive = "You were inactive for too long.\nCheck the leaderboard to see how you did!";
inline const std::string kDropped = "Your connection dropped for too long.\nCheck the leaderboard to see how you did!";
inline const std::string kQuit = "You left the match.\nCheck the leaderboard to see how you did!";

class FinishTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        using engine::http::Reply;
        h.http().Route("POST", "api/gameplay/status",
                       Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":"480"})"));
        h.http().Route("POST", "api/player/playerhistory", Reply::Ok("{}"));
        Prefs::SetInt("EN", 10);
    }

    void ExpectNoErrorLogged() const {
        for (const auto& e : logs.entries())
            if (e.level == LogLevel::Error) ADD_FAILURE() << e.text;
    }

    // A bot against the player, the player in seat 1.
    static LudoState TwoSeats() { return MakeState({{"bot-1", true, "Bot One"}, {"me", false, "Me"}}); }
    static LudoState FourSeats() {
        return MakeState({{"p-a", false, "Asha"}, {"me", false, "Me"}, {"p-c", false, "Chen"}, {"bot-4", true, "Bo"}});
    }

    // The server ends the match: the state first, then the message.
    void Finish(int winner, const std::string& reason, int eliminatedSeat = -1) {
        state.phase = "finished";
        state.winnerSeat = winner;
        state.finishReason = reason;
        if (eliminatedSeat >= 0) state.seats[eliminatedSeat].eliminated = true;
        Push();
        Send("match_finished",
             R"({"winner":)" + std::to_string(winner) + R"(,"reason":")" + reason + R"(","scores":[]})");
        Deliver(2);
    }
    // The server puts one seat out of a running match.
    void Eliminate(int seat, const std::string& reason) {
        state.seats[seat].eliminated = true;
        Push();
        Send("seat_eliminated", R"({"seat":)" + std::to_string(seat) + R"(,"reason":")" + reason + R"("})");
        Deliver(2);
    }

    static GameOverSheet* Sheet() { return GameOverSheet::current(); }
    static std::string Subtitle() {
        auto* s = Sheet();
        return s && s->subtitleText ? s->subtitleText->text() : "<no sheet>";
    }
    static bool WindowOpen() { return Gui() && Gui()->FinishWindowActive; }
    static int SheetObjects() { return static_cast<int>(engine::FindObjectsOfType<GameOverSheet>(true).size()); }

    int RequestsTo(std::string_view path) {
        int n = 0;
        for (const auto& r : h.http().requests()) n += r.url.find(path) != std::string::npos;
        return n;
    }
    int WinReports() { return RequestsTo("api/gameplay/status"); }
    int Histories() { return RequestsTo("api/player/playerhistory"); }

    // Lets the sheet finish opening (real time), so its buttons take taps.
    void LetTheSheetOpen() { h.RunFor(0.6); }
    static void Click(const engine::Ref<engine::Button>& button) {
        engine::PointerEventData tap;
        button->OnPointerClick(tap);
    }
};

}  // namespace orvistar::adapter_testing
