// The adapter's creation, its attachment to a room, the subscriptions, the
// player's own seat, the seat map, the roster hand-over and the bot avatars;
// the other slices are its collaborators (their headers say which).
#include "app/roomserver/ludo_colyseus_adapter.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>

#include "app/backend/static_strings.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/reconnect_overlay.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/singleton.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"

namespace orvistar {

using colyseus::LudoRoomPtr;
using colyseus::ToInt;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

namespace {

using engine::TrueFalse;

void LogGuiMissing() {
    LogError("[COLYSEUS] GameGUIController not found in LudoGame scene (active=" +
             engine::SceneManager::GetActiveScene().name() + ").");
}

// Tests the scheme prefix only. LoadBotAvatars skips a seat whose address, after a leading slash
// has been resolved, still fails this test.
bool IsWebAddress(std::string_view address) {
    return engine::StartsWithIgnoreCase(address, "http://") || engine::StartsWithIgnoreCase(address, "https://");
}

// Calls `handle` for each message of type M of the adapter's current room,
// while that room is still the attached one.
template <class M, class F>
platform::Removal Listen(LudoColyseusAdapter& adapter, F handle) {
    // The handler may be called after the adapter is gone or has moved on, so it holds a Ref that
    // is tested on each message. The raw room pointer is an identity to compare and is not
    // dereferenced.
    engine::Ref<LudoColyseusAdapter> self(&adapter);
    const colyseus::LudoRoom* owner = adapter.room.get();
    std::function<void(const M&)> handler = [self, owner, handle](const M& message) {
        auto* a = self.get();
        if (!a || a->room.get() != owner) return;
        handle(*a, message);
    };
    return adapter.room->OnMessage<M>(M::kType, std::move(handler));
}

void RunAll(std::vector<platform::Removal>& removals) {
    // The list is moved out before a removal runs, so the member is already empty if a removal
    // leads back here, and a second call finds nothing to run twice.
    auto list = std::exchange(removals, {});
    for (auto& remove : list) {
        try {
            if (remove) remove();
        } catch (...) {
            // A failed removal must not keep the others from running.
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- creation

LudoColyseusAdapter* LudoColyseusAdapter::Instance() { return engine::InstanceOf<LudoColyseusAdapter>().get(); }

LudoColyseusAdapter* LudoColyseusAdapter::EnsureAttached(const LudoRoomPtr& newRoom) {
    if (!Instance()) {
        auto* go = engine::GameObject::Create(kObjectName);
        engine::DontDestroyOnLoad(go);
        go->AddComponent<LudoColyseusAdapter>();
    }
    // Looked up again rather than taken from AddComponent, so the adapter that holds the instance
    // slot is the one attached. It can still be null, and callers get that null back.
    auto* adapter = Instance();
    if (adapter) adapter->AttachToRoom(newRoom);
    return adapter;
}

void LudoColyseusAdapter::Awake() {
    // A duplicate that fails to claim the instance slot stops here, so it does not replace the
    // registered board and match adapters.
    if (!engine::ClaimPersistentInstance(this)) return;
    RegisterBoardAdapter(this, this);
    RegisterMatchAdapter(this, this);
}

void LudoColyseusAdapter::Start() { StartCoroutine(StartRoutine()); }

void LudoColyseusAdapter::OnDestroy() {
    // A duplicate being destroyed must leave the live adapter's registrations, overlay and
    // instance slot alone, so only the holder of the slot goes on to clean up.
    if (Instance() != this) return;
    RemoveSubscriptions();
    HideLocalReconnectIndicator();
    if (reconnectOverlay) engine::Destroy(reconnectOverlay->gameObject());
    UnregisterBoardAdapter(this);
    UnregisterMatchAdapter(this);
    engine::InstanceOf<LudoColyseusAdapter>().reset();
}

// Searches the scene only while gui is empty and keeps what it finds, so the waiting loops can
// call it every frame.
bool LudoColyseusAdapter::FoundGui() {
    if (!gui) gui = engine::FindObjectOfType<GameGUIController>(true);
    return static_cast<bool>(gui);
}

// Finds a room when the scene starts: first the adapter's own, then the one the network manager
// holds, then the result of a reconnection that is awaited to its end. If EnsureAttached has
// already supplied the room, the final AttachToRoom call returns early because that room is
// attached or being attached.
engine::Routine LudoColyseusAdapter::StartRoutine() {
    for (int tries = 0; !FoundGui(); ++tries) {
        // tries counts the frames already waited. With a limit of 3 the controller is looked for
        // four times, with three waits in between, before the search is given up.
        if (tries >= GuiSearchFrames) {
            LogGuiMissing();
            co_return;
        }
        co_await engine::NextFrame();
    }
    if (auto& game = GameManager::Instance().miniGame) ludo = dynamic_cast<LudoGameController*>(game.get());
    myPid = Prefs::GetString("PID", "");

    LudoRoomPtr found = room;
    auto* net = ColyseusNetworkManager::Instance();
    if (!found && net) found = net->LudoRoom;
    if (!found && net) {
        auto reconnect = net->ReconnectLudoAsync();
        std::function<bool()> done = [reconnect] { return reconnect.IsCompleted(); };
        co_await engine::WaitUntil(done);
        if (reconnect.IsFaulted()) {
            LogWarning("[COLYSEUS] reconnect failed: " + reconnect.Error());
            // The match this scene was opened for is out of reach.
            ShowResult(SubtitleFor("abandoned"));
            co_return;
        }
        if (reconnect.IsCompletedSuccessfully()) found = reconnect.Result();
    }
    if (found)
        AttachToRoom(found);
    else
        LogError("[COLYSEUS] No Ludo room. Cannot drive Colyseus match.");
}

bool LudoColyseusAdapter::IsFaultReason(std::string_view reason) { return GameOverSheet::IsFaultReason(reason); }

std::string LudoColyseusAdapter::SubtitleFor(std::string_view reason) { return GameOverSheet::SubtitleFor(reason); }

void LudoColyseusAdapter::Update() { requests_.CheckLocalTurn(); }

// One sign of an end is enough: a result sheet, the finished phase, a winner seat of 0 or more, or
// the elimination of the player's own seat, even while others play on. Without a sheet or a state
// the match counts as undecided.
bool LudoColyseusAdapter::MatchDecided() const {
    if (resultSheet) return true;
    auto state = State();
    if (!state) return false;
    if (state->phase == colyseus::kPhaseFinished || ToInt(state->winnerSeat) >= 0) return true;
    // The range check comes before the index because mySeat is -1 while unknown and may lie past
    // the end of a shorter seat list.
    return mySeat >= 0 && mySeat < static_cast<int>(state->seats.size()) && state->seats[mySeat].eliminated;
}

void LudoColyseusAdapter::EnsureLocalTurnReady() {
    if (gui) gui->EnsureLocalTurnReady();
}

void LudoColyseusAdapter::ClearPendingDice() {
    pendingDiceSeat = -1;
    pendingMovablePawnIds.clear();
}

// -------------------------------------------------------------- attachment

void LudoColyseusAdapter::RemoveSubscriptions() {
    RunAll(unsubscribers);
    RunAll(connectionUnsubscribers_);
}

// AttachRoutine asks this after each wait. Comparing the room alone is not enough: after attaching
// A, then B, then A again, the first routine sees its room in place once more, but its generation
// 1 no longer equals the current 3.
bool LudoColyseusAdapter::AttachStillCurrent(const LudoRoomPtr& target, std::uint64_t generation) const {
    return generation == attachGeneration_ && room == target;
}

// Switches the adapter to another room. The old room's subscriptions and flags are dropped at
// once, while everything that needs the match controller or the first state is left to
// AttachRoutine. A null room is ignored and leaves the present attachment untouched.
void LudoColyseusAdapter::AttachToRoom(LudoRoomPtr newRoom) {
    if (!newRoom) return;
    if (attached && room == newRoom) return;
    // An attachment of this room is already waiting for the controller or
    // the first state; a second run would subscribe every message twice.
    if (attachingRoom_ == newRoom) return;

    // Raising the number makes an AttachRoutine that is still waiting for an earlier room end at
    // its next check.
    const std::uint64_t generation = ++attachGeneration_;
    attachingRoom_ = newRoom;

    // Nothing of the previous room may reach this one: its messages and its
    // connection events are unsubscribed and its flags forgotten.
    RemoveSubscriptions();
    seatToPlayerObject.clear();
    reconnectBadges.clear();
    localReconnectBadge.reset();
    // Lets HandOverRoster run once more, for the new room's seats.
    rosterBuilt = false;
    mySeat = -1;
    // Must be set before the routine starts, because AttachStillCurrent compares against it.
    // Handlers of the old room that still fire also fail their own comparison from here on.
    room = newRoom;
    attached = false;
    socketDown = false;
    rollPending = false;
    movePending = false;
    requests_.Forget();
    reconnect_.Forget();
    lastTurnSeat = -1;
    ClearPendingDice();
    pidMismatchLogged_ = false;

    auto& gm = GameManager::Instance();
    if (gm.isLocalPLay) {
        LogWarning("[COLYSEUS] isLocalPLay was true \xE2\x80\x94 forcing false (server is authoritative).");
        gm.isLocalPLay = false;
    }
    StartCoroutine(AttachRoutine(std::move(newRoom), generation));
}

// Completes an attachment in the order its steps depend on each other: the seat map needs the
// controller's slots, the player's id and a room state, so all three are obtained before
// BuildSeatMap runs.
engine::Routine LudoColyseusAdapter::AttachRoutine(LudoRoomPtr target, std::uint64_t generation) {
    // The scene that has just loaded starts its components first, so the
    // match controller knows the local player before the roster reaches it.
    co_await engine::NextFrame();
    if (!AttachStillCurrent(target, generation)) co_return;

    for (int tries = 0; !FoundGui(); ++tries) {
        if (tries >= GuiSearchFrames) {
            LogGuiMissing();
            // Released so that a later AttachToRoom with the same room starts a new attempt
            // instead of being taken for one already under way.
            if (attachingRoom_ == target) attachingRoom_.reset();
            co_return;
        }
        co_await engine::NextFrame();
        if (!AttachStillCurrent(target, generation)) co_return;
    }

    FindBoard();
    // Read for every match: a later sign-in in the same run is another player.
    myPid = Prefs::GetString("PID", "");

    auto first = target->WaitForFirstState();
    std::function<bool()> arrived = [first] { return first.IsCompleted(); };
    co_await engine::WaitUntil(arrived);
    if (!AttachStillCurrent(target, generation)) co_return;
    // Without a state there are no seats to map, so the attachment ends here. Clearing
    // attachingRoom_ again leaves the way open for another attempt with this room.
    if (!first.IsCompletedSuccessfully()) {
        LogError("[COLYSEUS] first state failed: " + first.Error());
        attachingRoom_.reset();
        co_return;
    }

    // Mapped before subscribing, so the first message handled finds mySeat and the slots already
    // worked out as far as the state allows.
    BuildSeatMap();
    Subscribe();
    // From here the attached flag takes over from attachingRoom_ in turning away repeated calls
    // for this room.
    attached = true;
    attachingRoom_.reset();

    auto state = State();
    Log("[COLYSEUS] attached room=" + target->Id() + " phase=" + (state ? state->phase : std::string("?")));
    PushTicket();

    try {
        // The match may have started or ended before the subscriptions existed, so the phase is
        // read from the state. A running match begins with the state's turn seat and no name list,
        // and a finished one goes straight to its result. In any other phase nothing is done here
        // and the start message is awaited.
        if (state && state->phase == colyseus::kPhasePlaying) {
            SuppressResultSheet();
            OnMatchBegan(ToInt(state->turnSeat), nullptr);
        } else if (state && state->phase == colyseus::kPhaseFinished) {
            PresentFinish(ToInt(state->winnerSeat), state->finishReason);
        }
    } catch (const std::exception& e) {
        // The failure is only logged: the attachment and its subscriptions stay in place, so later
        // messages are still handled.
        LogWarning(std::string("[COLYSEUS] late-join turn: ") + e.what());
    }
}

// miniGame may be empty or hold another kind of game. The cast then gives null, ludo stays empty,
// and the next call to Board searches again.
void LudoColyseusAdapter::FindBoard() {
    if (ludo) return;
    if (auto* board = dynamic_cast<LudoGameController*>(GameManager::Instance().miniGame.get())) ludo = board;
}

LudoGameController* LudoColyseusAdapter::Board() {
    FindBoard();
    return ludo.get();
}

// Connects the room's messages and connection events to the adapter's methods and keeps each
// removal, so that RemoveSubscriptions can undo them all. It must run once per attachment, since a
// second run would handle each message twice.
void LudoColyseusAdapter::Subscribe() {
    if (!room) return;
    using namespace colyseus;
    // A newly taken seat can change which slot belongs to whom, so the whole map is rebuilt rather
    // than one entry added.
    unsubscribers.push_back(
        Listen<SeatTakenMessage>(*this, [](LudoColyseusAdapter& a, const SeatTakenMessage&) { a.BuildSeatMap(); }));
    // The name list is passed as a pointer into the message, so it may be relied on only for the
    // length of the call.
    unsubscribers.push_back(Listen<MatchStartedMessage>(
        *this, [](LudoColyseusAdapter& a, const MatchStartedMessage& m) { a.OnMatchBegan(ToInt(m.turn), &m.names); }));
    unsubscribers.push_back(Listen<DiceRolledMessage>(
        *this, [](LudoColyseusAdapter& a, const DiceRolledMessage& m) { a.OnDiceRolled(m); }));
    {
        // Read raw, to tell a missing "from" or "to" from cell 0.
        engine::Ref<LudoColyseusAdapter> self(this);
        // This subscription bypasses Listen, so the same check for a vanished adapter or a changed
        // room is repeated by hand.
        const colyseus::LudoRoom* owner = room.get();
        unsubscribers.push_back(room->raw().OnMessage(
            std::string(PawnMovedMessage::kType), [self, owner](const engine::json::Value& payload) {
                auto* a = self.get();
                if (!a || a->room.get() != owner) return;
                a->OnPawnMoved(FromJson<PawnMovedMessage>(payload), payload["from"].Exists(), payload["to"].Exists());
            }));
    }
    unsubscribers.push_back(Listen<TurnAdvancedMessage>(
        *this, [](LudoColyseusAdapter& a, const TurnAdvancedMessage& m) { a.OnTurnAdvanced(m); }));
    unsubscribers.push_back(
        Listen<TimerSkipMessage>(*this, [](LudoColyseusAdapter& a, const TimerSkipMessage& m) { a.OnTimerSkip(m); }));
    unsubscribers.push_back(
        Listen<SeatReconnectingMessage>(*this, [](LudoColyseusAdapter& a, const SeatReconnectingMessage& m) {
            a.SetReconnectBadge(ToInt(m.seat), true, ToInt(m.seconds, 0));
        }));
    unsubscribers.push_back(Listen<SeatReconnectedMessage>(
        *this,
        [](LudoColyseusAdapter& a, const SeatReconnectedMessage& m) { a.SetReconnectBadge(ToInt(m.seat), false, 0); }));
    unsubscribers.push_back(Listen<SeatEliminatedMessage>(
        *this, [](LudoColyseusAdapter& a, const SeatEliminatedMessage& m) { a.OnSeatEliminated(m); }));
    unsubscribers.push_back(Listen<MatchFinishedMessage>(
        *this, [](LudoColyseusAdapter& a, const MatchFinishedMessage& m) { a.OnMatchFinished(m); }));

    // The connection events are kept apart from the message subscriptions
    // but removed with them when another room is attached.
    engine::Ref<LudoColyseusAdapter> self(this);
    const colyseus::LudoRoom* owner = room.get();
    // Gives the three connection events the guard that Listen gives messages. A late drop or leave
    // of an earlier room yields null here and does not set off reconnection handling for the
    // current one.
    auto current = [self, owner]() -> LudoColyseusAdapter* {
        auto* a = self.get();
        return a && a->room.get() == owner ? a : nullptr;
    };
    connectionUnsubscribers_.push_back(room->OnDrop([current](int code) {
        if (auto* a = current()) a->reconnect_.OnDropped(code);
    }));
    connectionUnsubscribers_.push_back(room->OnReconnect([current] {
        if (auto* a = current()) a->reconnect_.OnReconnected();
    }));
    connectionUnsubscribers_.push_back(room->OnLeave([current](int code) {
        if (auto* a = current()) a->reconnect_.OnLeft(code);
    }));

    // Stored as soon as the room is attached, so that the preferences hold this room's token, when
    // it has one, instead of the previous room's.
    PersistReconnectToken();
}

// Room id and token are written together because they are only of use as a pair. With no room or
// no token the stored pair is left as it was.
void LudoColyseusAdapter::PersistReconnectToken() {
    try {
        if (!room) return;
        auto token = room->ReconnectionToken();
        if (!token) return;
        Prefs::SetString(ColyseusMode::PrefsReconnectRoom, token->roomId);
        Prefs::SetString(ColyseusMode::PrefsReconnectToken, token->token);
        Prefs::Save();
    } catch (...) {
        // The next drop or reconnection stores it again.
    }
}

// Sends the stored match ticket to the room of the registered instance. An absent adapter, an
// absent room or an empty ticket makes it do nothing.
void LudoColyseusAdapter::PushTicket() {
    auto* adapter = Instance();
    if (!adapter || !adapter->room) return;
    const std::string ticket = Prefs::GetString(ColyseusMode::PrefsMatchTicket, "");
    if (ticket.empty()) return;
    auto message = colyseus::TicketMessage(ticket);
    // A message without a payload is sent with an empty field list, and the send operation is
    // handed to requests_.
    adapter->requests_.SendTicket(adapter->room->Send(message.type, message.payload.value_or(colyseus::FieldList{})));
}

// May be null, so callers test it. The shared pointer keeps the state alive while a caller such as
// LoadBotAvatars holds it across several frames.
std::shared_ptr<const colyseus::LudoState> LudoColyseusAdapter::State() const { return room ? room->State() : nullptr; }

// ----------------------------------------------------------------- own seat

void LudoColyseusAdapter::NotePidMismatch(int humanSeats) {
    // Limits the warning to one per attachment, as ResolveMySeat can fail many times in a row.
    // AttachToRoom clears the flag.
    if (pidMismatchLogged_) return;
    pidMismatchLogged_ = true;
    LogWarning("[COLYSEUS] PID mismatch: myPid=" + myPid + " matches none of the " + std::to_string(humanSeats) +
               " human seat(s); my seat stays unknown and requests are refused.");
}

// Returns the first human seat whose playerRef equals myPid. With human seats p3 and p7 and myPid
// p7 the result is 1; if p7 is not seated, the mismatch is noted and the result is -1.
int LudoColyseusAdapter::ResolveMySeat() {
    auto state = State();
    if (!state || state->seats.empty()) return -1;
    const auto& seats = state->seats;
    if (!myPid.empty())
        for (int s = 0; s < static_cast<int>(seats.size()); ++s)
            if (!seats[s].isBot && seats[s].playerRef == myPid) return s;
    // Another human's seat is never taken for the player's own, even when it
    // is the only human seat: the player's dice and pawns would be armed for
    // someone else's turns.
    const int humans = static_cast<int>(
        std::count_if(seats.begin(), seats.end(), [](const colyseus::LudoSeatState& s) { return !s.isBot; }));
    NotePidMismatch(humans);
    return -1;
}

int LudoColyseusAdapter::EnsureMySeat() {
    auto state = State();
    // With no seats to check against, the last known seat is returned unchanged instead of being
    // reset to -1.
    if (!state || state->seats.empty()) return mySeat;
    const auto& seats = state->seats;
    // A known seat is kept while it is in range, human and still carries the player's id. When
    // myPid is empty there is nothing to compare, so a human seat in range is kept.
    const bool keep = mySeat >= 0 && mySeat < static_cast<int>(seats.size()) && !seats[mySeat].isBot &&
                      (myPid.empty() || seats[mySeat].playerRef == myPid);
    if (!keep) mySeat = ResolveMySeat();
    return mySeat;
}

// ----------------------------------------------------------------- seat map

PlayerObject* LudoColyseusAdapter::SlotObject(int slot) const {
    // Accepts the -1 that PlayerObjectForSeat returns for an unmapped seat, so the two can be
    // chained with a single null test at the end.
    if (!gui || slot < 0 || slot >= static_cast<int>(gui->playerObjects.size())) return nullptr;
    return gui->playerObjects[slot].get();
}

// Gives null for a missing slot, an index out of range, an empty entry or an object without the
// controller, so callers may loop over a fixed pawn count.
LudoPawnController* LudoColyseusAdapter::PawnOf(int slot, int pawn) const {
    auto* po = SlotObject(slot);
    if (!po || pawn < 0 || pawn >= static_cast<int>(po->pawns.size()) || !po->pawns[pawn]) return nullptr;
    return po->pawns[pawn]->GetComponent<LudoPawnController>();
}

// Rebuilds the map from nothing, surest matches first: the player's own seat, then seats matched
// by id, then leftover bots in free slots. With seats p3, p7 (the player) and bot b1, and slots
// p7, p3 and x, seat 1 takes slot 0, seat 0 takes slot 1, and the bot, whose id no slot carries,
// takes slot 2. A human seat without a match stays unmapped.
void LudoColyseusAdapter::BuildSeatMap() {
    seatToPlayerObject.clear();
    auto state = State();
    if (!state || state->seats.empty() || !gui || gui->playerObjects.empty()) return;
    const auto& seats = state->seats;
    const auto& slots = gui->playerObjects;
    const int seatCount = static_cast<int>(seats.size());
    const int slotCount = static_cast<int>(slots.size());

    // An earlier answer no longer holds once the seat is out of range, held by a bot or under
    // another id.
    if (mySeat < 0 || mySeat >= seatCount || seats[mySeat].isBot ||
        (!myPid.empty() && seats[mySeat].playerRef != myPid))
        mySeat = ResolveMySeat();

    std::vector<bool> taken(slotCount, false);
    // Slots already taken are passed over, so one slot never serves two seats. An empty id matches
    // nothing; otherwise a blank reference would claim a slot whose own id is still blank.
    auto slotWithId = [&](std::string_view id) {
        for (int i = 0; i < slotCount; ++i)
            if (!taken[i] && slots[i] && !id.empty() && slots[i]->id == id) return i;
        return -1;
    };
    auto take = [&](int seat, int slot) {
        seatToPlayerObject[seat] = slot;
        taken[slot] = true;
    };

    if (mySeat >= 0) {
        // The player's own entry carries the player's id; failing that, the
        // slot the match controller itself holds for the local player (never
        // merely the first human slot, which may be another person's).
        int slot = slotWithId(myPid);
        if (slot < 0) slot = slotWithId(gui->myId);
        if (slot >= 0) take(mySeat, slot);
    }
    // Bots too: the roster gives each seat's slot that seat's id, so a bot
    // keeps its own track, name and score.
    for (int s = 0; s < seatCount; ++s) {
        // The player's seat may already be placed. A seat without an id is left out here: a bot
        // gets another chance below, a human does not.
        if (seatToPlayerObject.count(s) || seats[s].playerRef.empty()) continue;
        if (const int slot = slotWithId(seats[s].playerRef); slot >= 0) take(s, slot);
    }
    // A bot without a slot of its id takes a free one, never the player's
    // own panel, even when the player's seat is unknown.
    auto ownSlot = [&](int i) { return slots[i]->id == myPid || slots[i]->id == gui->myId; };
    for (int s = 0; s < seatCount; ++s) {
        if (seatToPlayerObject.count(s) || !seats[s].isBot) continue;
        int slot = -1;
        for (int i = 0; i < slotCount && slot < 0; ++i)
            if (!taken[i] && slots[i] && !ownSlot(i)) slot = i;
        if (slot >= 0) take(s, slot);
    }
    for (const auto& [seat, slot] : seatToPlayerObject) {
        if (!seats[seat].isBot) continue;
        // No null test is needed, because both ways of choosing a slot pass over empty entries.
        auto& po = *slots[slot];
        po.isBot = true;
        for (auto& pawnObject : po.pawns)
            if (auto* pawn = pawnObject ? pawnObject->GetComponent<LudoPawnController>() : nullptr) pawn->isBot = true;
    }
    // A seat left out is reported but stops nothing. PlayerObjectForSeat answers -1 for it after
    // trying another rebuild.
    for (int s = 0; s < seatCount; ++s)
        if (!seatToPlayerObject.count(s))
            LogError("[COLYSEUS] seat " + std::to_string(s) + " (" + seats[s].playerRef +
                     ", bot=" + TrueFalse(seats[s].isBot) + ") has no local slot");

    std::string map;
    for (const auto& [seat, slot] : seatToPlayerObject)
        map += std::to_string(seat) + "->" + std::to_string(slot) + "(" + slots[slot]->id + ") ";
    Log("[COLYSEUS SEATMAP] myPid=" + myPid + " mySeat=" + std::to_string(mySeat) + " map=" + map);
}

// On a miss the map is rebuilt once, since the state or the controller's slots may have changed,
// and -1 means there is still no slot. The rebuild replaces the whole map and may change mySeat,
// so this must not be called while iterating over seatToPlayerObject.
int LudoColyseusAdapter::PlayerObjectForSeat(int seat) {
    if (auto it = seatToPlayerObject.find(seat); it != seatToPlayerObject.end()) return it->second;
    BuildSeatMap();
    if (auto it = seatToPlayerObject.find(seat); it != seatToPlayerObject.end()) return it->second;
    return -1;
}

std::string LudoColyseusAdapter::FirstName(std::string_view full) { return std::string(engine::FirstWord(full)); }

// Tries the message's name list, then the state's displayName, then a fallback: a bot in seat 2
// becomes Player3, a human is shown by playerRef. Each candidate is judged by its first word,
// because that is all that is returned.
std::string LudoColyseusAdapter::SeatDisplayName(int seat, const std::vector<std::string>* names) const {
    std::string name;
    if (names && seat >= 0 && seat < static_cast<int>(names->size())) name = (*names)[seat];
    auto state = State();
    const bool exists = state && seat >= 0 && seat < static_cast<int>(state->seats.size());
    if (FirstName(name).empty() && exists) name = state->seats[seat].displayName;
    if (FirstName(name).empty() && exists)
        name = state->seats[seat].isBot ? "Player" + std::to_string(seat + 1) : state->seats[seat].playerRef;
    return FirstName(name);
}

// --------------------------------------------------------- roster hand-over

void LudoColyseusAdapter::HandOverRoster(const std::vector<std::string>* names) {
    auto state = State();
    if (rosterBuilt || !state) return;
    // Set before the controller is called, so a further call for the same room, even from within
    // the hand-over, does nothing. Without a state the flag stays clear and a later call can still
    // do the work.
    rosterBuilt = true;
    mySeat = ResolveMySeat();

    // The three lists run in parallel and are indexed by seat, so each pass of the loop must add
    // exactly one entry to each.
    std::vector<std::string> refs, displayNames;
    std::vector<bool> bots;
    auto& gm = GameManager::Instance();
    for (int s = 0; s < static_cast<int>(state->seats.size()); ++s) {
        refs.push_back(state->seats[s].playerRef);
        displayNames.push_back(SeatDisplayName(s, names));
        bots.push_back(state->seats[s].isBot);
        if (state->seats[s].isBot) {
            gm.isBotMatch = true;
            gm.isPlayingWithComputer = true;
        }
    }
    if (gui) gui->ProceedWithServerRoster(refs, displayNames, bots, mySeat);
    // Comes after the hand-over because seats find their slots by the ids that the roster gives
    // them.
    MarkBotSeats();
    StartCoroutine(LoadBotAvatars());
}

// Marks the slot and its avatar panel as a bot's; the pawns are marked in BuildSeatMap. A bot seat
// without a slot is skipped.
void LudoColyseusAdapter::MarkBotSeats() {
    auto state = State();
    if (!state) return;
    for (int s = 0; s < static_cast<int>(state->seats.size()); ++s) {
        if (!state->seats[s].isBot) continue;
        auto* po = SlotObject(PlayerObjectForSeat(s));
        if (!po) continue;
        po->isBot = true;
        if (auto* panel = po->AvatarObject ? po->AvatarObject->GetComponent<PlayerAvatarController>() : nullptr)
            panel->SetBot(true);
    }
}

// Numbers every pawn by its place on the board: pawn 3 of slot 2 gets pawn index 3 and player
// index 2. The player index is the position in gui->playerObjects, not the seat number in the room
// state.
void LudoColyseusAdapter::ApplyServerSeatIndices() {
    if (!gui) return;
    for (int i = 0; i < static_cast<int>(gui->playerObjects.size()); ++i)
        for (int j = 0; j < PawnsPerSeat; ++j)
            if (auto* pawn = PawnOf(i, j)) {
                pawn->SetPawnIndex(j);
                pawn->setPlayerIndex(i);
            }
}

// ------------------------------------------------------------- bot avatars

engine::Routine LudoColyseusAdapter::LoadBotAvatars() {
    auto state = State();
    if (!room || !state) co_return;
    // Remembered so that a change of room can be noticed after each download.
    const LudoRoomPtr target = room;
    for (int s = 0; s < static_cast<int>(state->seats.size()); ++s) {
        const auto& seat = state->seats[s];
        if (!seat.isBot || seat.avatar.empty()) continue;
        std::string address = seat.avatar;
        // A path on the app's own server is joined to the base address. Trailing slashes of the
        // base are dropped because the path brings its own: a base ending in app// and /bots/3.png
        // give app/bots/3.png.
        if (address.starts_with("/")) {
            std::string base = StaticStrings::baseURL();
            while (!base.empty() && base.back() == '/') base.pop_back();
            address = base + address;
        }
        if (!IsWebAddress(address)) continue;
        // Looked up for each seat just before its download, as the map may have been rebuilt while
        // the previous picture was loading.
        const int slot = PlayerObjectForSeat(s);
        if (slot < 0) continue;
        co_await DownloadAvatar(slot, address);
        // Another room may have been attached during the wait; the remaining pictures belong to
        // the old room's bots and must not land in the new room's slots.
        if (room != target) co_return;
    }
}

// The address is taken by value because the coroutine still needs it for the warning after it has
// been suspended. A failed request and an undecodable picture both end in that warning, without a
// call to SetOpponentAvatar.
engine::Routine LudoColyseusAdapter::DownloadAvatar(int slot, std::string address) {
    auto request = engine::http::Request::Get(address);
    request.timeoutSeconds = AvatarTimeoutSeconds;
    auto operation = engine::http::Send(std::move(request));
    engine::http::Response response = co_await operation;
    // Starts as the request's error; if the download succeeded but decoding fails, DecodeImage can
    // put its own reason here for the warning.
    std::string error = response.error;
    if (response.Succeeded()) {
        if (auto texture = engine::DecodeImage(response.body, &error)) {
            auto sprite = engine::Sprite::FromTexture(std::move(texture), {0.5f, 0.5f});
            // Tested after the wait, since the scene and its controller may have gone while the
            // picture was loading.
            if (gui) gui->SetOpponentAvatar(slot, std::move(sprite));
            co_return;
        }
    }
    LogWarning("[COLYSEUS] bot avatar failed: " + address + " (" + error + ")");
}

}  // namespace orvistar
