// Scene start, roster hand-over, seat layout, avatars, header and buttons
// of the match controller.
#include "app/ludo/game_gui_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/match_adapter_port.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/ludo/update_player_timer.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/screen.h"

namespace orvistar {

using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;
using engine::Text;

namespace {

using engine::TrueFalse;

// The name is used only in the log line of Start; a value with no case of its own is written as
// its number.
std::string ModeName(MyGameMode mode) {
    switch (mode) {
        case MyGameMode::Classic: return "Classic";
        case MyGameMode::Master: return "Master";
        case MyGameMode::Quick: return "Quick";
    }
    return std::to_string(static_cast<int>(mode));
}

// The relay's id wins when there is one, and the stored "PID" stands in when the relay is absent
// or has an empty id. Start fills myId by the same rule, so the entry Proceed adds for the local
// player can be found again by myId in PlaceLocalPlayer.
std::string LocalPlayerId() {
    const std::string pid = Prefs::GetString("PID", "");
    if (auto* relay = CurrentRelayClient()) {
        std::string id = relay->PlayFabId();
        return id.empty() ? pid : id;
    }
    return pid;
}

// The entry fee is charged by the contest flow; the match only says so, once
// per run of the app.
struct JoinFeesNote {
    bool logged = false;
};

}  // namespace

// ---------------------------------------------------------------- scene start

void GameGUIController::Start() {
    auto& gm = GameManager::Instance();
    Log("Game Type: " + MyGameTypeName(gm.type));

    // The two classic flags are kept equal here, and Update hides the game clock when either is
    // set.
    gm.classicLudoMode = Prefs::GetInt("IS_LUDO_CLASSIC", 0) == 1;
    gm.classicMode = gm.classicLudoMode;
    gm.isSkillMode = Prefs::GetInt("IS_LUDO_SKILL", 0) == 1;
    // The mode is derived from both flags, so both preferences must be read first. Proceed later
    // uses the mode to decide whether the home locks are shown.
    gm.mode = LudoModeFor(gm.classicLudoMode, gm.isSkillMode);
    Log("✅ Restored Ludo Mode => Classic: " + TrueFalse(gm.classicLudoMode) + " Skill: " + TrueFalse(gm.isSkillMode) +
        " Mode: " + ModeName(gm.mode));

    // The first check comes after 2 seconds, then one every 3. The name is the handle OnDestroy
    // uses to cancel it.
    InvokeRepeating("CheckInternetConnection", 2, 3, [this] { CheckInternetConnection(); });

    gm.myTurnCount = 0;
    // Seats count from 0, so -1 matches none of them.
    lastCountedTurnSeat = -1;

    if (playersname[1]) playersname[1]->SetText("You");
    gm.dropdownButton = dropdownBtn;

    if (!f.empty()) {
        // The labels are reached from the scene's root objects, so those outside this controller's
        // own object get the font as well.
        for (GameObject* root : gameObject()->scene()->GetRootGameObjects())
            for (Text* label : root->GetComponentsInChildren<Text>(false)) label->SetFont(f);
    }

    Timer = kGameClockSeconds;
    NewTimer = kGameClockSeconds;
    if (TimerText) TimerText->SetText(ClockText(Timer));

    ApplyTopHudSafeArea();

    currentPlayerIndex = 0;

    const std::string pid = Prefs::GetString("PID", "");
    // The id found here must be the one the roster will carry for this player. When the relay has
    // none yet, the stored id is also written into it, so that a later LocalPlayerId call returns
    // the same value from either source.
    if (auto* relay = CurrentRelayClient()) {
        myId = relay->PlayFabId();
        if (myId.empty()) {
            myId = pid;
            relay->SetPlayFabId(pid);
        }
    } else {
        myId = pid;
    }

    // The players come from the server's match, so a local-play flag left set in the shared
    // GameManager is cleared before the roster arrives.
    if (gm.isLocalPLay) {
        LogWarning("[COLYSEUS] isLocalPLay was true at Start — forcing false.");
        gm.isLocalPLay = false;
    }

    // Start leaves the player list alone. It is filled once ProceedWithServerRoster is called.
    FinishedGamee = false;
    Log("[COLYSEUS] Waiting for server match to build the roster.");
    gm.Historycalled = false;
}

void GameGUIController::OnDestroy() {
    // The scheduled callbacks capture this, so they must not outlive the controller. The call
    // without a name is for whatever else is pending, such as "HideMissWindow".
    CancelInvoke("CheckInternetConnection");
    CancelInvoke();
}

// Moves the prize bar down by the height the device reserves at the top of the screen. The shift
// is added to the current position, so a second call would move the bar again.
void GameGUIController::ApplyTopHudSafeArea() {
    const int screenHeight = engine::Screen::height();
    if (screenHeight <= 0) return;
    const engine::Rect safe = engine::Screen::safeArea();
    // The safe area's y counts up from the bottom edge, so what lies above it is the screen height
    // less its top. With a height of 2400, y 50 and a safe height of 2250, the inset is 100
    // pixels.
    const float inset = static_cast<float>(screenHeight) - (safe.height + safe.y);
    if (inset <= 1) return;
    if (!PrizeTopBar) return;
    auto* rect = engine::GetRectTransform(PrizeTopBar.get());
    if (!rect) return;
    // Pixels are turned into canvas units by the scale factor: 100 pixels at a factor of 2 move
    // the bar 50 units. The scale stays 1 without a canvas or with a factor of zero or less, which
    // also avoids dividing by zero.
    float scale = 1;
    if (auto* canvas = PrizeTopBar->GetComponentInParent<engine::Canvas>(true)) {
        const float factor = canvas->scaleFactor();
        if (factor > 0) scale = factor;
    }
    // Only a bar anchored near the top of its parent is moved; one anchored lower does not follow
    // the top edge.
    if (rect->anchorMax().y >= 0.9f) {
        auto pos = rect->anchoredPosition();
        rect->SetAnchoredPosition({pos.x, pos.y - inset / scale});
    }
}

// ------------------------------------------------------------ roster hand-over

void GameGUIController::ProceedWithServerRoster(const std::vector<std::string>& seatPlayerRefs,
                                                const std::vector<std::string>& seatNames,
                                                const std::vector<bool>& seatIsBot, int mySeat) {
    // Turns the server's seat list into the opponent lists of GameManager by leaving out the local
    // player. With seats A, B, C, D and mySeat 2 the opponents are A, B, D, in seat order. The
    // seat number is stored on each call, while the roster is taken only before the first Proceed.
    colyseusMySeat = mySeat;
    // The board layout is worked out from these ids once, so they stay as they were when Proceed
    // ran.
    if (!proceedDone) serverSeatIds_ = seatPlayerRefs;

    std::vector<OptionalText> ids, names;
    std::vector<SpriteRef> avatars;
    std::vector<bool> bots;
    for (int seat = 0; seat < static_cast<int>(seatPlayerRefs.size()); ++seat) {
        if (seat == mySeat) continue;
        // A negative mySeat means the own seat is not known by number, so the own entry is
        // recognised by id instead.
        if (mySeat < 0 && seatPlayerRefs[seat] == myId) continue;
        ids.emplace_back(seatPlayerRefs[seat]);
        // The name and bot lists may be shorter than the id list. A missing or empty name becomes
        // "Player", and a missing bot flag counts as human.
        const bool hasName = seat < static_cast<int>(seatNames.size()) && !seatNames[seat].empty();
        names.emplace_back(hasName ? seatNames[seat] : std::string("Player"));
        // The server's roster brings no picture. The empty entry keeps the four lists the same
        // length, as they are read by a common index.
        avatars.emplace_back(nullptr);
        bots.push_back(seat < static_cast<int>(seatIsBot.size()) ? static_cast<bool>(seatIsBot[seat]) : false);
    }
    // The lists are padded to three opponents. At a table of two, one real opponent is followed by
    // two entries with a blank id and no name.
    while (ids.size() < 3) {
        ids.emplace_back(std::string());
        names.emplace_back(std::nullopt);
        avatars.emplace_back(nullptr);
        bots.push_back(false);
    }
    auto& gm = GameManager::Instance();
    // On a repeated call the new lists are dropped, so the players of a running match are not
    // replaced. ProceedOnce then logs the duplicate.
    if (!proceedDone) {
        gm.opponentsIDs = std::move(ids);
        gm.opponentsNames = std::move(names);
        gm.opponentsAvatars = std::move(avatars);
        gm.opponentsIsBot = std::move(bots);
    }
    ProceedOnce("Colyseus match_started");
}

void GameGUIController::ProceedOnce(std::string_view reason) {
    if (proceedDone) {
        Log("[PROCEED] Ignored duplicate Proceed. Reason=" + std::string(reason));
        return;
    }
    // The flag is set before Proceed runs, so a call that arrives from inside Proceed is ignored
    // too.
    proceedDone = true;
    Log("[PROCEED] Running once. Reason=" + std::string(reason));
    Proceed();
}

// ----------------------------------------------------------------- seat layout

int GameGUIController::GetPlayerPosition(std::string_view id) const {
    // The result is a slot in the id-sorted playerObjects, neither a server seat nor a screen
    // position. An id that is not in the list gives -1.
    for (int i = 0; i < static_cast<int>(playerObjects.size()); ++i)
        if (playerObjects[i] && playerObjects[i]->id == id) return i;
    return -1;
}

// Looks the id up in the opponent lists of GameManager. An id that is not listed there, or one
// without a matching bot flag, is not a bot.
bool GameGUIController::IsBotOpponent(std::string_view id) const {
    const auto& gm = GameManager::Instance();
    for (int i = 0; i < static_cast<int>(gm.opponentsIDs.size()); ++i) {
        if (gm.opponentsIDs[i] && *gm.opponentsIDs[i] == id)
            return i < static_cast<int>(gm.opponentsIsBot.size()) && gm.opponentsIsBot[i];
    }
    return false;
}

// Gives each slot its screen position, counted around the board from 0 at the bottom left, where
// the local player sits. The result has one entry per slot.
std::vector<int> GameGUIController::ScreenPositions(int myIndex, const std::vector<int>& slotSeats, int seatCount,
                                                    int mySeat) {
    const int n = static_cast<int>(slotSeats.size());
    std::vector<int> positions(n, -1);
    if (n == 0) return positions;
    // The server's order can be used only if the slots and seats are equal in number, the own seat
    // is known and each slot has a seat in range. One missing seat sends the whole table to the
    // slot order below.
    const bool bySeat = n == seatCount && mySeat >= 0 && mySeat < seatCount &&
                        std::all_of(slotSeats.begin(), slotSeats.end(), [&](int s) { return s >= 0 && s < seatCount; });
    if (bySeat) {
        // The server numbers each seat's path from its own start cell, a
        // quarter of the track after the previous seat's. Keeping the seats'
        // order around the board (only turned so that the local player sits
        // bottom left) makes every device draw the server's cells alike.
        for (int i = 0; i < n; ++i) {
            // The second modulo keeps the offset from going negative. With four seats, mySeat 3
            // and a slot in seat 1, the remainder is -2, adding 4 gives 2, and the slot lands
            // opposite the local player.
            const int offset = ((slotSeats[i] - mySeat) % seatCount + seatCount) % seatCount;
            // Two players sit diagonally, so offset 1 becomes position 2. ShowSeatPanels keeps
            // just panels 0 and 2 for this case.
            positions[i] = n == 2 ? offset * 2 : offset;
        }
        return positions;
    }
    // Without usable seats, the slots are dealt out in sorted order from the local one. With three
    // slots and myIndex 1, slots 1, 2 and 0 take positions 0, 1 and 2.
    const int start = myIndex >= 0 && myIndex < n ? myIndex : 0;
    for (int k = 0; k < n; ++k) {
        const int slot = (start + k) % n;
        positions[slot] = n == 2 ? k * 2 : k;
    }
    return positions;
}

// Sets up the match in steps that build on each other: the sorted roster, the local slot, the seat
// of each slot, the panels bound to the players, and only then pawns, prizes, locks and the first
// turn. Call it through ProceedOnce, which keeps it to a single run.
void GameGUIController::Proceed() {
    auto& gm = GameManager::Instance();

    // Who plays, in the order every device agrees on.
    std::vector<roster::Note> notes;
    auto entries =
        roster::Collect({LocalPlayerId(), gm.nameMy.value_or(""), gm.avatarMy, gm.opponentsIDs, gm.opponentsNames,
                         gm.opponentsAvatars, gm.opponentsIsBot, gm.type == MyGameType::TwoPlayer},
                        notes);
    for (const auto& note : notes) (note.level == engine::LogLevel::Error ? LogError : LogWarning)(note.text);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
        Log("[PROCEED FINAL ID] " + std::to_string(i) + " => " + entries[i].id + " Name=" + entries[i].name);
    // Sorting by id gives each device the same slot numbers. It must come before playerObjects is
    // filled, because PlaceLocalPlayer finds its index in entries and that index is then used on
    // playerObjects.
    roster::SortById(entries);
    playerObjects.clear();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        auto po = std::make_shared<PlayerObject>(entries[i].name, entries[i].id, entries[i].avatar);
        po->isBot = entries[i].isBot;
        playerObjects.push_back(std::move(po));
        Log("[PROCEED SORTED] " + std::to_string(i) + " => " + entries[i].id);
    }

    const int n = static_cast<int>(playerObjects.size());
    // ShowPrizes reads this count further down to choose which prize applies.
    ActivePlayersInRoom = n;
    requiredToStart = n;
    ShowSeatPanels(n);
    NoteJoinFees();

    // This sets myIndex, which the seat lookup and ScreenPositions below depend on.
    PlaceLocalPlayer(entries);

    // Which seat panel each slot takes.
    const auto slotSeats = roster::SlotSeats(entries, serverSeatIds_);
    const int mySeat = roster::ResolveMySeat(colyseusMySeat, myIndex, slotSeats);
    const auto positions = ScreenPositions(myIndex, slotSeats, static_cast<int>(serverSeatIds_.size()), mySeat);
    const bool bySeat = roster::LaidOutBySeat(static_cast<int>(serverSeatIds_.size()), mySeat, slotSeats);
    if (bySeat) {
        Log("[LAYOUT] board turned so that seat " + std::to_string(mySeat) + " is drawn bottom-left");
    } else if (colyseusMySeat > 0) {
        // When the board could not be turned, the local player is still drawn bottom left, which
        // agrees with the server only for seat 0. That is why seat 0 does not get here.
        LogError("[COLYSEUS] mySeat=" + std::to_string(colyseusMySeat) +
                 " but the client renders me bottom-left (seat 0). Board will be wrong.");
    }
    gm.myPlayerIndex = myIndex;
    // There are four seat panels, 0 to 3. A slot with a position outside them stays unbound,
    // without pawns, timer or panel.
    for (int slot = 0; slot < n; ++slot)
        if (positions[slot] >= 0 && positions[slot] <= 3) BindSlotToSeat(slot, positions[slot]);
    LayoutCheck(slotSeats, bySeat);

    // The first turn and the board at rest.
    currentPlayerIndex = myIndex;
    if (!ValidSlot(currentPlayerIndex)) {
        LogWarning("[PROCEED] firstIndex " + std::to_string(currentPlayerIndex) + " out of range; using 0");
        currentPlayerIndex = 0;
    }
    layoutTurnIndex_ = currentPlayerIndex;
    // The slot is tested again because an empty roster has no slot 0 to fall back on.
    gm.currentPlayer = ValidSlot(currentPlayerIndex) ? playerObjects[currentPlayerIndex] : nullptr;
    gm.playerObjects = playerObjects;
    // The pawns are reached through the players, so this has to follow BindSlotToSeat, which hands
    // them over and gives them their indices. Empty pawn entries are skipped.
    for (auto& po : playerObjects)
        for (auto& pawnObject : po->pawns)
            if (auto* pawn = pawnObject ? pawnObject->GetComponent<LudoPawnController>() : nullptr) pawn->ResetToHome();
    Log("✅ All pawns placed inside their own home circles");

    ShowPrizes();
    // Quick and Master share one rule: the locks are shown on each player's home, and the flag
    // that a kill is needed to enter it is set with them.
    const bool locks = gm.mode == MyGameMode::Quick || gm.mode == MyGameMode::Master;
    if (locks)
        for (auto& po : playerObjects) SetActive(po->homeLockObjects, true);
    gm.needToKillOpponentToEnterHome = locks;

    MarkBotPlayers();
    gm.playerObjects = playerObjects;

    StartGameTimer();
    // An earlier wait is stopped first, so that two of them cannot both start the first turn.
    if (firstTurnWait_) StopCoroutine(firstTurnWait_);
    firstTurnWait_ = StartCoroutine(waitForPlayersToStart());
}

// Two players sit diagonally: the other two panels and their pawns go.
void GameGUIController::ShowSeatPanels(int players) {
    // Panels 1 and 3 are the ones ScreenPositions leaves free with two players. With any other
    // count all four panels stay, including the unused one at a table of three.
    if (players == 2) {
        SetActive(Players[1], false);
        for (int p : {1, 3}) {
            if (auto* panel = Players[p] ? Players[p]->GetComponent<PlayerAvatarController>() : nullptr)
                if (panel->ScoreText) panel->ScoreText->gameObject()->SetActive(false);
            for (auto& pawn : PlayersPawns[p].objectsArray) SetActive(pawn, false);
        }
        SetActive(Players[3], false);
        // With two players the index in this list is not the panel number: entry 1 is panel 2.
        ActivePlayers = {Players[0], Players[2]};
    } else {
        ActivePlayers = {Players[0], Players[1], Players[2], Players[3]};
    }
}

void GameGUIController::NoteJoinFees() {
    auto& joinFees = engine::Runtime::Current().State<JoinFeesNote>();
    if (!joinFees.logged) {
        joinFees.logged = true;
        Log("[COLYSEUS] JoinFees skipped: entry pre-paid at contest.");
    } else {
        Log("[JoinFees] Skipped duplicate call.");
    }
}

void GameGUIController::PlaceLocalPlayer(const std::vector<roster::Entry>& entries) {
    // Writes myIndex in each case. The flags tell whether the id was matched, the only human was
    // taken instead, or nothing fitted, and the log differs accordingly.
    const auto local = roster::FindLocalSlot(entries, myId);
    myIndex = local.index;
    if (local.onlyHuman)
        LogWarning("[PROCEED] myId not in roster; using the only human slot " + std::to_string(myIndex));
    if (!local.placed) {
        // The roster's ids are joined with commas, so the error shows what myId was compared with.
        std::string joined;
        for (size_t i = 0; i < entries.size(); ++i) joined += (i ? "," : "") + entries[i].id;
        LogError("[PROCEED] myId=" + myId + " is not in playerObjects [" + joined +
                 "] — falling back to slot 0, seat visuals will be wrong");
    } else {
        Log("[PROCEED] myId=" + myId + " -> sorted slot " + std::to_string(myIndex));
    }
}

// Hands the seat panel at screen position `p` (its timer, bubble, dice,
// pawns, home locks, avatar button, name and picture) to the slot's player.
void GameGUIController::BindSlotToSeat(int slot, int p) {
    // Two numberings meet here: slot is the index in playerObjects, while p is the place on the
    // screen and selects the scene objects.
    auto& po = *playerObjects[slot];
    po.timer = PlayersTimers[p];
    po.ChatBubble = PlayersChatBubbles[p];
    po.ChatBubbleText = PlayersChatBubblesText[p];
    po.ChatbubbleImage = PlayersChatBubblesImage[p];
    po.dice = PlayersDices[p];
    for (int j = 0; j < 4; ++j) {
        // All four entries are written, with an empty reference where the panel has fewer pawns.
        // Code that walks a player's pawns must therefore test each one.
        po.pawns[j] = j < static_cast<int>(PlayersPawns[p].objectsArray.size()) ? PlayersPawns[p].objectsArray[j]
                                                                                : engine::Ref<GameObject>();
        if (auto* pawn = po.pawns[j] ? po.pawns[j]->GetComponent<LudoPawnController>() : nullptr) {
            pawn->SetPawnIndex(j);
            // The pawn is given the slot, not the screen position, so it leads back to its player
            // in playerObjects.
            pawn->setPlayerIndex(slot);
        }
    }
    po.homeLockObjects = HomeLockObjects[p];
    // Position 0 is the local player's own panel, so its button gets no handler here.
    if (p != 0 && PlayersAvatarsButton[p]) {
        auto& onClick = PlayersAvatarsButton[p]->onClick;
        // Old handlers are removed first, otherwise binding the panel again would run ButtonClick
        // more than once per tap.
        onClick.RemoveAllListeners();
        // The handler holds its own copy of the id and looks the slot up when tapped, so it does
        // not depend on the PlayerObject staying alive.
        const std::string id = po.id;
        onClick.AddListener([this, id] { ButtonClick(id); }, "ButtonClick");
    }
    po.AvatarObject = Players[p];
    if (auto* panel = Players[p] ? Players[p]->GetComponent<PlayerAvatarController>() : nullptr) {
        if (panel->Name)
            if (auto* label = panel->Name->GetComponent<Text>()) label->SetText(po.name);
        // A player without a picture leaves the panel's image as it is. SetOpponentAvatar can fill
        // it in later.
        if (panel->Avatar && po.avatar)
            if (auto* image = panel->Avatar->GetComponent<engine::Image>()) image->SetSprite(po.avatar);
    }
}

void GameGUIController::ShowPrizes() {
    auto& gm = GameManager::Instance();
    // Tables of two to four use the two place prizes. Any other count shows the payout as first
    // prize and leaves secondPlacePrize unchanged.
    if (ActivePlayersInRoom >= 2 && ActivePlayersInRoom <= 4) {
        firstPlacePrize = gm.firstplaceprize;
        secondPlacePrize = gm.secondplaceprize;
    } else {
        firstPlacePrize = gm.payoutCoins;
    }
    if (firstPrizeText && firstPrizeText->gameObject()->activeInHierarchy()) {
        // A league shows its prize pool, which is already text, in place of the number.
        firstPrizeText->SetText(gm.isLeague ? gm.Leagueprizepool.value_or("") + " INR"
                                            : std::to_string(firstPlacePrize) + " INR");
    }
    SetActive(SecondPrizeObject, false);
}

void GameGUIController::LayoutCheck(const std::vector<int>& slotSeats, bool bySeat) {
    // Compares where the pawns really start with where the server's seats should start. It only
    // logs, so a mismatch changes nothing on the board. A start of -1 means that the slot has no
    // pawn to ask.
    const int n = static_cast<int>(playerObjects.size());
    std::vector<int> starts(n, -1);
    for (int i = 0; i < n; ++i) {
        auto& po = *playerObjects[i];
        if (auto* pawn = po.pawns[0] ? po.pawns[0]->GetComponent<LudoPawnController>() : nullptr)
            starts[i] = pawn->PathStartBoardPos();
        Log("[LAYOUT] player=" + po.id + " isBot=" + TrueFalse(po.isBot) + " startCell=" + std::to_string(starts[i]));
    }
    // Without a server seat or a valid local slot there is nothing to compare with.
    if (colyseusMySeat < 0 || !ValidSlot(myIndex)) return;
    auto tableStart = [&](int seat) {
        // The start cells come from a table of their own for two players. A seat outside the table
        // gives -1.
        if (n == 2) return seat >= 0 && seat < 2 ? STARTS_2P_C[seat] : -1;
        return seat >= 0 && seat < 4 ? STARTS_4P_C[seat] : -1;
    };
    auto mismatch = [](int seat, int expected, int actual) {
        LogError("[LAYOUT] seat " + std::to_string(seat) + " expects start " + std::to_string(expected) +
                 " but the human renders start " + std::to_string(actual) + " — colours are swapped.");
    };
    // A board that was not turned must match the table directly, and only the local player's start
    // is checked.
    if (!bySeat) {
        const int expected = tableStart(colyseusMySeat);
        if (expected != starts[myIndex]) mismatch(colyseusMySeat, expected, starts[myIndex]);
        return;
    }
    // A turned board keeps the server's distances between start cells: each
    // seat must start as far along the track from the local player's start
    // as the server's numbering says.
    const int mySeat = slotSeats[myIndex];
    const int myStart = starts[myIndex];
    // Cells count from 1, so a smaller start is unknown. Without the local start as a base, no
    // other seat can be judged.
    if (myStart < 1 || tableStart(mySeat) < 0) return;
    for (int i = 0; i < n; ++i) {
        if (starts[i] < 1 || tableStart(slotSeats[i]) < 0) continue;
        const int shift = tableStart(slotSeats[i]) - tableStart(mySeat);
        // Taking 1 off and adding it back lets the modulo work on cells counted from 0, and the
        // inner addition handles a negative shift. If the track had 52 cells, a local start of 40
        // and a shift of 26 would give 65 % 52 + 1 = 14.
        const int expected = ((myStart - 1 + shift) % kTrackCells + kTrackCells) % kTrackCells + 1;
        if (expected != starts[i]) mismatch(slotSeats[i], expected, starts[i]);
    }
}

void GameGUIController::MarkBotPlayers() {
    auto& gm = GameManager::Instance();
    // In a human match the bot flags taken from the roster entries stay as they are. Otherwise the
    // loop below sets them anew from the opponent lists.
    if (!gm.isBotMatch && !gm.isPlayingWithComputer) {
        Log("[BOT] Human match. Skipping bot marking.");
        return;
    }
    for (auto& po : playerObjects) {
        if (IsInvalidPlayerId(po->id)) {
            po->isBot = false;
            LogWarning("[BOT] Invalid player id cannot be bot: " + po->id);
            continue;
        }
        po->isBot = IsBotOpponent(po->id);
        if (!po->isBot) continue;
        Log("✅ BOT PLAYER FOUND: " + po->id);
        for (auto& pawnObject : po->pawns)
            if (auto* pawn = pawnObject ? pawnObject->GetComponent<LudoPawnController>() : nullptr) pawn->isBot = true;
        // Each bot is counted as ready here.
        gm.readyPlayersCount += 1;
    }
}

void GameGUIController::SetOpponentAvatar(int playerIndex, std::shared_ptr<engine::Sprite> sprite) {
    // The index is a slot. The picture is kept in the player as well as put on the panel, because
    // ButtonClick passes the stored one to the info window.
    if (!sprite || !ValidSlot(playerIndex) || !playerObjects[playerIndex]) return;
    auto& po = *playerObjects[playerIndex];
    po.avatar = sprite;
    if (auto* panel = po.AvatarObject ? po.AvatarObject->GetComponent<PlayerAvatarController>() : nullptr)
        if (panel->Avatar)
            if (auto* image = panel->Avatar->GetComponent<engine::Image>()) image->SetSprite(sprite);
}

// Gives null for a slot that is out of range or was never bound to a panel, so callers must test
// the result.
PlayerAvatarController* GameGUIController::PanelOf(int slot) const {
    if (!ValidSlot(slot) || !playerObjects[slot] || !playerObjects[slot]->AvatarObject) return nullptr;
    return playerObjects[slot]->AvatarObject->GetComponent<PlayerAvatarController>();
}

// Works like PanelOf, but goes through the player's timer object instead of the avatar panel.
UpdatePlayerTimer* GameGUIController::RingOf(int slot) const {
    if (!ValidSlot(slot) || !playerObjects[slot] || !playerObjects[slot]->timer) return nullptr;
    return playerObjects[slot]->timer->GetComponent<UpdatePlayerTimer>();
}

// ---------------------------------------------------------------- avatar tap

void GameGUIController::ButtonClick(const std::string& id) {
    int slot = GetPlayerPosition(id);
    // An unknown id opens the info of slot 0, while CurrentPlayerID still records the id that was
    // tapped.
    if (slot < 0) slot = 0;
    CurrentPlayerID = id;
    if (!ValidSlot(slot)) return;
    auto* panel = PanelOf(slot);
    // Tapping a panel that is not marked active opens nothing.
    if (!panel || !panel->Active) return;
    auto* info = PlayerInfoWindow ? PlayerInfoWindow->GetComponentInChildren<IPlayerInfoView>(true) : nullptr;
    if (!info) return;
    auto& po = *playerObjects[slot];
    info->ShowPlayerInfo(po.avatar, po.name, po.data.get());
}

// ------------------------------------------------------------------- buttons

void GameGUIController::ShowHideChatWindow() {
    if (!ChatWindow) return;
    // The new state is worked out once and used for both window and label, so the button reads "X"
    // exactly while the chat is open.
    const bool open = !ChatWindow->activeSelf();
    ChatWindow->SetActive(open);
    if (ChatButton)
        if (auto* label = ChatButton->GetComponentInChildren<Text>(true)) label->SetText(open ? "X" : "CHAT");
}

void GameGUIController::ShowHideDropdown() {
    if (dropdownBtn) dropdownBtn->SetActive(!dropdownBtn->activeSelf());
}

void GameGUIController::TIPButton() {
    if (TIPObject) TIPObject->SetActive(!TIPObject->activeSelf());
}

void GameGUIController::HideStartWindow() { SetActive(StartingWindow, false); }

void GameGUIController::SetMute(bool isMuted) {
    if (!audioMixer) {
        LogWarning("[AUDIO] audioMixer not assigned; mute request ignored.");
        return;
    }
    // Muting stops these sounds outright as well as lowering the mixer. Unmuting only restores the
    // level and does not start them again.
    if (isMuted) {
        if (WinSound) WinSound->Stop();
        if (oppoTurnSource) oppoTurnSource->Stop();
        if (myTurnSource) myTurnSource->Stop();
        // Mixer levels are in decibels: -80 is as good as silent, and 0 leaves the sound
        // unchanged.
        audioMixer->SetFloat("MasterVolume", -80);
    } else {
        audioMixer->SetFloat("MasterVolume", 0);
    }
}

void GameGUIController::ShowMissWindow() {
    if (suppressMissWindowDuringReconnect || waitingForResumeSync || FinishWindowActive) {
        Log("[MISS] Suppressed during reconnect/sync.");
        return;
    }
    SetActive(MissedWindow, true);
    // The pending hide is cancelled first. A second miss one second after the first would
    // otherwise close the window after one more second instead of two.
    CancelInvoke("HideMissWindow");
    Invoke("HideMissWindow", 2, [this] { SetActive(MissedWindow, false); });
}

// --------------------------------------------------------- connectivity, header

GameObject* GameGUIController::GameClockPanel() const {
    // The panel is the parent of the clock's label, so hiding it takes the label along.
    if (!TimerText) return nullptr;
    return TimerText->gameObject()->parent();
}

void GameGUIController::CheckInternetConnection() {
    if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
        if (connectiontext) connectiontext->SetText("Your Internet Connection is lost. Trying to reconnect..");
        SetActive(connectionLostwindow, true);
        // This stops the countdown in Update, which then leaves timeRemaining where it was.
        timerIsRunning = false;
        return;
    }
    // Skill Ludo shows its turn counter in the same panel every frame; hiding
    // it here would blink it away for a frame every check.
    if (auto* panel = GameClockPanel()) panel->SetActive(ShouldUseGameTimer() || GameManager::Instance().isSkillMode);
    // A returning network alone does not close the window; checkplayerstatus must be 1 as well.
    if (checkplayerstatus == 1) SetActive(connectionLostwindow, false);
}

void GameGUIController::Update() {
    auto& gm = GameManager::Instance();
    SetActive(NointernetWindow,
              engine::Application::internetReachability() == engine::NetworkReachability::NotReachable);
    if (PingText) {
        // The match adapter's ping is preferred to the relay's. With neither, the label keeps its
        // last text.
        if (auto* adapter = CurrentMatchAdapter()) {
            PingText->SetText(std::to_string(adapter->CurrentPingMs()) + " ms");
        } else if (auto* relay = CurrentRelayClient()) {
            PingText->SetText(std::to_string(relay->PingMs()) + " ms");
        }
    }

    // A classic match has no clock, so Update ends here and the countdown below does not run,
    // whatever timerIsRunning says.
    if (gm.classicLudoMode || gm.classicMode || gm.mode == MyGameMode::Classic) {
        HideGameTimer();
        return;
    }
    // Skill mode shows turns taken out of the total, for example " 3/ 10". It does not return, so
    // a running countdown goes on below.
    if (gm.isSkillMode) {
        if (auto* panel = GameClockPanel()) panel->SetActive(true);
        if (TimerText)
            TimerText->SetText(" " + std::to_string(gm.myTurnCount) + "/ " + std::to_string(gm.totalTurnCount));
    }
    if (timerIsRunning) {
        timeRemaining -= static_cast<float>(engine::Time::deltaTime());
        if (timeRemaining > 0) {
            // Rounded to the nearest second, halves to even.
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(std::nearbyint(timeRemaining)));
            if (NewTimerText) NewTimerText->SetText(std::string(buf) + " Secs");
        } else {
            // The last step usually overshoots, so the time is set back to exactly zero and the
            // countdown stops. The label is not rewritten and keeps the text of the frame before.
            timeRemaining = 0;
            timerIsRunning = false;
        }
    }
}

}  // namespace orvistar
