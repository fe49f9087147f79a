/*
 * Puts a Ludo match into a state where a test can end it, and collects what that ending sends out.
 * A test constructs the fixture, calls Begin, adjusts scores through the panels, triggers an end
 * on gui, and calls Settle before reading requests, because they need a few frames to arrive.
 * GameManager and Prefs are shared with the code under test, so values placed there must be set
 * before the step that reads them. Relay calls, shares and loaded scenes are kept in lists, in the
 * order they happened.
 */
#pragma once
// A Ludo match on the "LudoGame" scene, laid out and past its first turn,
// with the back-end's result endpoints answering, a recording share sheet,
// a recording relay client and a blank "Home" scene to leave to.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_finish_window_controller.h"
#include "app/ludo/ludo_result_requests.h"
#include "engine/core/log.h"
#include "engine/http/fake_client.h"
#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"
#include "platform/share_sheet.h"
#include "tests/app/ludo/scene_fixture.h"

namespace orvistar::testing_match_end {

using engine::Prefs;
using testing_scene::Seats;

// The same constants register the fake routes and look up the requests, so the two cannot drift
// apart.
inline constexpr const char* kStatus = "api/gameplay/status";
inline constexpr const char* kHistory = "api/player/playerhistory";

class RelayClient : public testing_scene::RecordingRelayClient {
public:
    std::vector<int> keepAlive;
    std::vector<bool> roomOwner;
    void SetBackgroundKeepAlive(int seconds) override { keepAlive.push_back(seconds); }
    void SetRoomOwner(bool owner) override { roomOwner.push_back(owner); }
};

inline std::string FieldOf(const engine::http::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.form)
        if (key == name) return value;
    // The marker keeps a missing field apart from one sent empty, as the opponent fields of a quit
    // history are.
    return "<absent>";
}

class MatchEndFixture : public testing_scene::SceneFixture {
public:
    // Registered by address, so the destructor must unregister it before the member goes away.
    RelayClient relay;
    // Not owned: the platform holds the sheet once the constructor has handed it over.
    platform::RecordingShareSheet* shares = nullptr;
    std::vector<std::string> scenesLoaded;

    MatchEndFixture() {
        h.engine().RegisterScene("Home", [] {});
        // Subscribed before Begin loads the match scene, so the list can hold more than the scene
        // a test is looking for.
        engine::SceneManager::sceneLoaded().Add([this](engine::Scene& s) { scenesLoaded.push_back(s.name()); });
        auto sheet = std::make_unique<platform::RecordingShareSheet>();
        // The pointer has to be taken before the move, which leaves sheet null.
        shares = sheet.get();
        platform::SetShareSheet(std::move(sheet));
        RegisterRelayClient(&relay, nullptr);

        using engine::http::Reply;
        h.http().Route("POST", kStatus, Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":"480"})"));
        h.http().Route("POST", kHistory, Reply::Ok("{}"));
        h.http().Route("POST", "api/player/updateleaguepoint", Reply::Ok("{}"));
        h.http().Route("POST", "api/player/updateleaguepointbot", Reply::Ok("{}"));

        Prefs::SetInt("EN", 10);
        auto& gm = GameManager::Instance();
        // With an entry of 10 and a first prize of 18, a winner's report shows 8.
        gm.payoutCoins = 10;
        gm.firstplaceprize = 18;
        gm.secondplaceprize = 12;
    }
    ~MatchEndFixture() { UnregisterRelayClient(&relay); }

    // Lays out the seats (the local player is "me") and lets the first-turn
    // wait pass. A seat flagged as a bot makes it a bot match, as the
    // adapter says before the hand-over.
    void Begin(MyGameType type, const Seats& seats, bool timerLudo = false) {
        auto& gm = GameManager::Instance();
        gm.type = type;
        // A bot seat can turn the flag on, but seats without bots leave it as it was.
        for (bool bot : seats.bots) gm.isBotMatch = gm.isBotMatch || bot;
        Prefs::SetInt("IS_LUDO_CLASSIC", timerLudo ? 0 : 1);
        Prefs::SetInt("IS_LUDO_SKILL", 0);
        Load("me");
        int mySeat = 0;
        for (int i = 0; i < static_cast<int>(seats.ids.size()); ++i)
            if (seats.ids[i] == "me") mySeat = i;
        HandOver(seats, mySeat);
        // Slot gives the index in playerObjects, which need not equal the index in seats.ids.
        gui->ApplyServerTurn(Slot("me"));
        h.RunFor(0.2);
        // A failed assertion returns from Begin alone, and ASSERT macros compile here because
        // Begin returns void.
        ASSERT_TRUE(gui->AllPlayersReady);
    }

    PlayerAvatarController* Panel(const std::string& id) const {
        return Seat(id).AvatarObject->GetComponent<PlayerAvatarController>();
    }
    void SetScore(const std::string& id, int score) const {
        Panel(id)->Score = score;
        // The label does not follow the Score field by itself, so it is redrawn.
        Panel(id)->RedrawScore();
    }
    std::shared_ptr<PlayerObject> Player(const std::string& id) const { return gui->playerObjects.at(Slot(id)); }
    GameFinishWindowController* Window() const {
        return gui->GameFinishWindow->GetComponent<GameFinishWindowController>();
    }
    std::vector<std::string> FinishIds() const {
        std::vector<std::string> out;
        for (const auto& p : gui->playersFinished) out.push_back(p->id);
        return out;
    }
    std::vector<std::string> PositionScores() const {
        std::vector<std::string> out;
        for (const auto& label : gui->ps) out.push_back(label->text());
        return out;
    }
    // Lets the background requests reach the fake back-end.
    void Settle() { h.Frames(3); }
    int WinReports() { return h.http().Count("POST", kStatus); }
    int Histories() { return h.http().Count("POST", kHistory); }
    std::vector<engine::http::Request> Sent(const char* path) { return h.http().RequestsTo(path); }

    engine::Button* FinishButton(const char* name) const {
        auto* go = gui->GameFinishWindow->FindChild(std::string("Window/Panel/") + name);
        // Null when the window has no child of that name under Window/Panel.
        return go ? go->GetComponent<engine::Button>() : nullptr;
    }
    void Tap(engine::Component* target) {
        h.Step();  // lays the screen out
        engine::input::Inject::Tap(engine::GetRectTransform(target->gameObject())->worldRect().center());
        // The second step processes the injected tap, so the button's handler has run when Tap
        // returns.
        h.Step();
    }
};

}  // namespace orvistar::testing_match_end
