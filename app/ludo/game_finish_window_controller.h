#pragma once
// The result window of a Ludo match: one row per player (finishers first in
// finishing order, then those still playing), the local player's row
// marked, the two prizes, the win decision, and the result requests it
// starts: the win report (only for a win, once per window and once per
// match) and the match history (once per match). The requests themselves
// run on the scene's LudoResultRequests.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ludo/player_object.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class LudoResultRequests;

using PlayerList = std::vector<std::shared_ptr<PlayerObject>>;

class GameFinishWindowController : public engine::Component {
public:
    // ---- scene references (arrays may differ in length; missing entries are skipped) ----
    engine::Ref<engine::GameObject> Window;  // the window root, shown by showWindow
    std::vector<engine::Ref<engine::GameObject>> AvatarsMain;  // one per row; its length is the row count
    std::vector<engine::Ref<engine::Image>> AvatarsImage;
    std::vector<engine::Ref<engine::Text>> Names;
    std::vector<engine::Ref<engine::GameObject>> Backgrounds;  // highlight of the local player's row
    std::vector<engine::Ref<engine::GameObject>> placeIndicators;  // place marker of each row
    std::vector<engine::Ref<engine::Text>> prizeText;  // [0] first prize, [1] second prize
    // Where the requests go; the scene's LudoResultRequests when unset.
    engine::Ref<LudoResultRequests> resultRequests;

    // ---- state ----
    // Set by the match controller just before showWindow when the local
    // player lost by quitting; showWindow consumes it.
    bool forceLoss = false;
    // This window has started its win report.
    bool WonApicalled = false;
    // wintype of this window's win report: set from the table size when the
    // window opens.
    std::string Wintype = "twoplayerwin";
    // Amount won by the local player: the first prize for a win, else 0.
    int WinM = 0;
    std::string status;  // "win" or "loss" after showWindow

    // Fills and shows the window and starts the requests. Entries of either
    // list may be null (left empty). The last argument is not used.
    void showWindow(const PlayerList& playersFinished, const PlayerList& otherPlayers, int firstPlacePrize,
                    int secondPlacePrize, const PlayerList& playerObjects = {});

    // The relay client's room notices; the relay client runs reconnects and
    // leaving, so the window only notes them.
    void OnLeftRoom();
    void OnJoinedLobby();

    // The relay identity's nickname ("name|playerId|..."), which names the
    // local player when no player id is stored. The relay client registers
    // it; none by default.
    using NicknameSource = std::function<std::optional<std::string>()>;
    static void SetRelayNicknameSource(NicknameSource source);
    // The local player's id: preference "PID", else the second "|" field of
    // the relay nickname, else "".
    static std::string LocalPlayerId();

    void Start() override;

private:
    void FillRow(int row, const PlayerObject& player, const std::string& localId);
    LudoResultRequests* Requests();
    bool shown_ = false;
};

// The window as the match scene shows it, built in code.
struct GameFinishWindowView {
    engine::GameObject* root = nullptr;  // "GameFinishWindow", inactive; carries the controller
    GameFinishWindowController* controller = nullptr;
    engine::Text* title = nullptr;  // the match controller's GameFinishTitle
    engine::Button* exitButton = nullptr;
    engine::Button* shareButton = nullptr;
};

// Builds the window with `rows` rows (four fit a four-seat table) stretched
// over `parent`, a UI object under a canvas of 1080 x 1920 reference units.
// Nothing is bound to the buttons.
GameFinishWindowView BuildGameFinishWindow(engine::GameObject* parent, int rows = 4);

}  // namespace orvistar
