#pragma once
// How the end of a room-server match is shown, for LudoColyseusAdapter: the
// ranked finish window of the match screen (which reports the result to the
// back-end), or the result sheet for a player who lost through inactivity, a
// connection that stayed down, or quitting; and where the sheet's PLAY AGAIN
// and EXIT lead.
//
// The sheet names a reason only when it happened to this player: a finish
// reason that belongs to another seat (another player quit, say) ends the
// match for this player like any other loss, in the ranked window.
// Owned by the adapter (the sheet is its `resultSheet`); main thread only.
#include <string>

#include "app/roomserver/ludo_messages.h"
#include "engine/core/routine.h"

namespace orvistar {

class LudoColyseusAdapter;

class LudoFinishPresenter {
public:
    explicit LudoFinishPresenter(LudoColyseusAdapter& adapter) : a_(adapter) {}

    void OnMatchFinished(const colyseus::MatchFinishedMessage& message);
    void PresentFinish(int winnerSeat, const std::string& reason);
    void ShowStandardFinish(int winnerSeat);
    void ShowResult(const std::string& subtitle);
    void SuppressResultSheet();
    void HandlePlayAgain();
    engine::Routine OpenContestAfterSceneLoad();
    void HandleExit();

private:
    LudoColyseusAdapter& a_;
};

}  // namespace orvistar
