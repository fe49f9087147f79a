#pragma once
// The process-wide record of match set-up, roster, local player, leagues and
// the running Ludo match that every screen and game reads and writes. It is
// created on first use and never replaced; only resetAllData clears parts.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ludo/game_types.h"
#include "app/ludo/mini_game.h"
#include "app/ludo/player_object.h"
#include "engine/core/object.h"
#include "engine/graphics/texture.h"

namespace orvistar {

// Registered by their owners in other subsystems.
class PlayFabManager;
class ControlAvatars;
class ConnectionLostController;

using OptionalText = std::optional<std::string>;
using SpriteRef = std::shared_ptr<engine::Sprite>;
using SceneObjectRef = engine::Ref<engine::GameObject>;

class GameManager {
public:
    static GameManager& Instance();

    GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // Clears the per-match part before a new match and on leaving: ready
    // count, scene-started flag, the four opponent slot lists (three entries
    // each), player count and the offline, bot and local-multiplayer flags.
    // Set-up, local player, league fields and references are kept.
    void resetAllData();

    // ---- match set-up ----
    MyGameType type = MyGameType::TwoPlayer;
    MyGameMode mode = MyGameMode::Classic;
    MyGameSubType Subtype = MyGameSubType::PrivateTwoPlayer;
    bool classicLudoMode = false;
    bool classicMode = false;  // always written together with classicLudoMode
    bool isSkillMode = false;  // relay matching also reads it as the carrom marker
    int payoutCoins = 0;  // entry fee
    int firstplaceprize = 0;
    int secondplaceprize = 0;
    int requiredPlayers = 4;
    int totalTurnCount = 12;  // Skill Ludo turn limit
    float playerTime = 20;  // seconds per turn
    bool JoinedByID = false;
    bool quickmodeMode = false;
    bool roomOwner = false;
    std::string GameScene = "SoccerScene";
    bool gameSceneStarted = false;
    bool matchStarted = false;
    bool offlineMode = false;
    bool isLocalMultiplayer = false;
    bool isLocalPLay = false;
    bool isPlayingWithComputer = false;
    bool isBotMatch = false;

    // ---- roster: opponent slots 0..2, the local player is not in them ----
    std::vector<OptionalText> opponentsIDs = std::vector<OptionalText>(3);
    std::vector<OptionalText> opponentsNames = std::vector<OptionalText>(3);
    std::vector<SpriteRef> opponentsAvatars = std::vector<SpriteRef>(3);
    std::vector<bool> opponentsIsBot;  // three entries after resetAllData
    std::string Name1;
    std::string Name2;
    std::string Name3;
    std::vector<OptionalText> botid;  // empty until the bot list is loaded
    int bot1id = 0;
    std::vector<OptionalText> botsName;
    std::vector<OptionalText> botsImage;
    int readyPlayersCount = 1;
    int currentPlayersCount = 0;

    // ---- the local player ----
    OptionalText nameMy;
    SpriteRef avatarMy;
    // Wallet balance. Double rather than float so that balances keep their
    // cents at any realistic size.
    double TotalCoins = 0;
    int playertotalplayedamount = 0;
    int playertotalwinamount = 0;
    OptionalText holdername;
    OptionalText ifsc;
    OptionalText ac_no;
    OptionalText bankname;
    int notice = 0;
    bool Historycalled = false;

    // ---- leagues ----
    bool isLeague = false;
    OptionalText league_id;
    OptionalText Leagueprizepool;
    int leagechances = 0;
    bool isLeagefirstgame = false;
    int previousprizepool = 0;

    // ---- running Ludo match ----
    // Shared with the match controller's roster; the records outlive their
    // scene, their scene objects read as absent once it is gone.
    std::vector<std::shared_ptr<PlayerObject>> playerObjects;
    std::shared_ptr<PlayerObject> currentPlayer;
    int myPlayerIndex = 0;
    engine::Ref<IMiniGame> miniGame;
    bool isMyTurn = false;
    int myTurnCount = 0;
    int opponentTurncount = 0;

    // ---- references registered by their owners (borrowed) ----
    engine::Ref<PlayFabManager> playfabManager;
    engine::Ref<ControlAvatars> controlAvatars;
    engine::Ref<ConnectionLostController> connectionLost;
    SceneObjectRef matchPlayerObject;
    SceneObjectRef backButtonMatchPlayers;
    SceneObjectRef MatchPlayersCanvas;
    SceneObjectRef dialog;
    SceneObjectRef dialogFails;
    SceneObjectRef easyLoginDialog;
    SceneObjectRef easyWalletDialog;

    // ---- written by their owners, read by nobody ----
    int matchID = 0;
    int Challangeid = 0;
    bool isPrivateLudoCheck = false;
    OptionalText privateRoomID;
    std::string invitationID;
    bool allowBotFallback = false;
    int firstPlayerInGame = 0;
    std::vector<OptionalText> leaguebotsName;
    bool isHancricket = false;
    bool isHancricketPlayAgain = false;
    bool logged = false;
    bool diceShot = false;
    bool CountedSkip = false;
    bool needToKillOpponentToEnterHome = false;
    int MyScore = 0;
    int BotScore = 0;
    int tableNumber = 0;
    bool inviteFriendActivated = false;
    SceneObjectRef dialogNew;
    SceneObjectRef dialogFailed;
    SceneObjectRef dialogNoPlayers;
    SceneObjectRef easyLogin;
    SceneObjectRef objectGame;
    SceneObjectRef dialogPlayer;
    SceneObjectRef initMenuScript;
    SceneObjectRef tablesCanvas;
    SceneObjectRef myAvatarGameObject;
    SceneObjectRef myNameGameObject;
    SceneObjectRef FacebookLinkButton;
    SceneObjectRef coinsTextMenu;
    SceneObjectRef coinsTextShop;
    SceneObjectRef dropdownButton;

    // Created with the record; not attached to any scene.
    std::unique_ptr<MyPlayerData> myPlayerData;

private:
    uint64_t appliedSettingsRevision_ = 0;
};

}  // namespace orvistar
