#pragma once
// The Carrom contest list on scene "Home". It asks for its contests and
// lays out its rows as the Ludo list does; its Join checks the Carrom admin
// switch, marks the match as Carrom, checks the balance and matches through
// the relay client (no maintenance check, no room-server search). While the
// relay searches, a local 60-second countdown runs; the relay master seats
// bots after MatchStateManager.humanWaitTime, which a join sets to 10..15 s,
// and the match's scene "carrom" ends Home and the countdown with it.
#include <string>

#include "app/lobby/ludo_contest.h"

namespace orvistar {

class CarromContest : public LudoContest {
public:
    static constexpr int CountdownSeconds = 60;
    static constexpr float HumanWaitMin = 10, HumanWaitMax = 15;
    static constexpr const char* TickName = "startTimerForOTP";

    int value = CountdownSeconds;  // seconds left on the local countdown

    void V1Contest() { V1Conterst(); }
    void V3Contest() { V3Conterst(); }
    void GetCarromContestList() { RequestList(); }
    bool countdownRunning() const { return countdownRunning_; }

    void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                   int matchID) override;
    void StopSearchUI() override;
    void startTimer();
    void startTimerForOTP();

    void OnEnable() override;

protected:
    void FillRow(engine::GameObject* row, const engine::json::Value& contest) override;
    std::string ListGameName() const override { return "Carrom"; }

private:
    bool opened_ = false;
    bool countdownRunning_ = false;
};

}  // namespace orvistar
