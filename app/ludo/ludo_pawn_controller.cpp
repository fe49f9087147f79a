/*
 * Walks a Ludo pawn over the cells of `path` and settles what it meets at the end. A tap only
 * sends a request; MakeMovePC plays the decided move, through GoToStartPosition from the base or
 * directly through MoveBySteps. A walk takes the pawn off its old cell at once and MoveFinished
 * registers it on the new one, so in between no cell lists it although currentPosition already
 * names the target. Routines and tween callbacks carry the walkId_ of their walk; CancelWalk
 * raises it, so late ones have no effect.
 */
#include "app/ludo/ludo_pawn_controller.h"

#include <algorithm>
#include <deque>
#include <string>

#include "app/ludo/board_adapter_port.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_path_object_controller.h"
#include "app/ludo/player_avatar_controller.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {
namespace {

constexpr float kWalkScale = 1.2f;

void SetImageRaycast(engine::GameObject* object, bool value) {
    if (!object) return;
    if (auto* image = object->GetComponent<engine::Image>()) image->raycastTarget = value;
}

}  // namespace

// ---- wake, start ----

void LudoPawnController::Awake() {
    // Kept in the parent's space rather than the world: the board is fitted to
    // the screen after the pawns wake, and a reset must land in the base of
    // the fitted board.
    if (auto* r = engine::GetRectTransform(gameObject()))
        homePosition = r->anchoredPosition3D();
    else
        homePosition = transform()->localPosition();
    homeRotation = transform()->localRotation();
}

void LudoPawnController::Start() {
    if (dice && dice->parent()) PAC = dice->parent()->GetComponent<PlayerAvatarController>();
    if (auto* board = engine::GameObject::Find(LudoGameController::kObjectName))
        ludoController = board->GetComponent<LudoGameController>();
    rect = engine::GetRectTransform(gameObject());
    // Walking, stacking and resetting all compute their scale from this value, so it has to be
    // taken while the pawn still has its normal size.
    initScale = transform()->localScale();
    if (auto* button = GetComponent<engine::Button>()) button->SetInteractable(false);
    if (index < 0 || index > 3)
        engine::LogError("[PAWN] index not set on " + gameObject()->name() +
                         " \xE2\x80\x94 move validation will reject this pawn.");
}

void LudoPawnController::SetPawnIndex(int value) {
    if (value < 0 || value > 3) {
        engine::LogError("[PAWN] invalid pawn index " + std::to_string(value) + " on " + gameObject()->name());
        return;
    }
    index = value;
}

void LudoPawnController::setBoardPos(int value) {
    BoardPos = value;
    engine::Log(std::to_string(value) + " Board {os");
}

// ---- cells ----

LudoPathObjectController* LudoPawnController::CellAt(int pos) const {
    // Null covers the base's -1, an index past the end, an empty slot and an object without the
    // cell component, so callers need to test only the result.
    if (pos < 0 || pos >= static_cast<int>(path.size()) || !path[pos]) return nullptr;
    return path[pos]->GetComponent<LudoPathObjectController>();
}

// Gives the position in the coordinates of the cell's own parent. UpdatePosition applies it to the
// pawn unconverted, which fits only while both parents' coordinates agree; AnchoredInOwnParent
// converts. An unusable index yields a default vector, not an error.
engine::Vector2 LudoPawnController::AnchoredOf(int pos) const {
    if (pos < 0 || pos >= static_cast<int>(path.size()) || !path[pos]) return {};
    if (auto* r = engine::GetRectTransform(path[pos].get())) return r->anchoredPosition();
    return path[pos]->transform()->localPosition();
}

engine::Vector2 LudoPawnController::AnchoredInOwnParent(int pos) const {
    auto* own = engine::GetRectTransform(gameObject());
    auto* parent = transform()->parent();
    if (!own || !parent || !engine::GetRectTransform(parent->gameObject()) || pos < 0 ||
        pos >= static_cast<int>(path.size()) || !path[pos])
        return AnchoredOf(pos);
    // The cell's world point in the parent's space, then as an anchored
    // position (local and anchored positions differ by a fixed offset).
    engine::Vector3 local = parent->InverseTransformPoint(path[pos]->transform()->position());
    // If the pawn is at local (10, 40) and anchored (0, 0), the offset is (10, 40), and a cell at
    // local (110, 90) becomes anchored (100, 50).
    engine::Vector3 offset = own->localPosition() - own->anchoredPosition3D();
    return engine::Vector2{local.x - offset.x, local.y - offset.y};
}

int LudoPawnController::PathStartBoardPos() const {
    auto* cell = CellAt(0);
    return cell ? cell->BoardPos : -1;
}

void LudoPawnController::RepositionPawns(int otherCount, int pos) {
    if (otherCount <= 0) return;
    auto* cell = CellAt(pos);
    if (!cell) return;
    int n = std::min(otherCount, cell->PawnCount());
    if (n <= 0) return;

    const int mySeat = GameManager::Instance().myPlayerIndex;
    // Indices into cell->pawns in drawing order. Other seats are pushed to the front, which
    // reverses them, and the local seat to the back: other, mine, other at 0, 1, 2 gives 2, 0, 1.
    std::deque<int> order;
    for (int i = 0; i < n; ++i) {
        if (cell->pawns[i]->playerIndex == mySeat)
            order.push_back(i);
        else
            order.push_front(i);
    }

    // Spacing a, first offset b and scale s centre the row on the cell. Two pawns: a = 10, b = 5 -
    // 10 = -5, so offsets -5 and 5 at scale 0.95. Four pawns: a = 5, b = 2.5 - 10 = -7.5, so -7.5
    // to 7.5 at 0.85. One pawn gets offset 0 and scale 1, which restores the last one left in a
    // stack.
    const float a = 20.0f / n;
    const float b = a * 0.5f - a * 0.5f * n;
    const float s = 1 - n * 0.05f + 0.05f;
    const engine::Vector2 c = AnchoredOf(pos);
    for (int k = 0; k < n; ++k) {
        LudoPawnController* pawn = cell->pawns[order[k]].get();
        if (auto* r = engine::GetRectTransform(pawn->gameObject())) r->SetAnchoredPosition({c.x + b + a * k, c.y});
        // z keeps the recorded depth scale: a zero there would make the
        // transform impossible to invert.
        pawn->transform()->SetLocalScale({s * initScale.x, s * initScale.y, initScale.z});
        pawn->transform()->SetAsLastSibling();
    }
}

void LudoPawnController::CheckIfPawnInJoint() {
    auto* cell = CellAt(currentPosition);
    if (cell && cell->PawnCount() > 1) RepositionPawns(cell->PawnCount(), currentPosition);
}

void LudoPawnController::RelayoutCellIfStacked() {
    auto* cell = CellAt(currentPosition);
    // During a walk currentPosition names the target cell before the pawn is registered there; the
    // membership test leaves that cell's layout alone until the pawn arrives.
    if (cell && cell->Contains(this)) CheckIfPawnInJoint();
}

// Searches the whole path instead of relying on currentPosition, and goes on after a hit, so no
// cell of the path still lists the pawn afterwards.
void LudoPawnController::UnregisterFromPath() {
    for (int i = 0; i < static_cast<int>(path.size()); ++i) {
        auto* cell = CellAt(i);
        if (!cell || !cell->Contains(this)) continue;
        cell->RemovePawn(this);
        // The pawns left behind close up, as after a walk.
        if (cell->PawnCount() > 0) RepositionPawns(cell->PawnCount(), i);
    }
}

// ---- instant placement ----

void LudoPawnController::ResetToHome() {
    // The walk has to stop before the position is set, or a running tween would pull the pawn out
    // of the base again.
    CancelWalk();
    // Cell lists are not touched here: SnapToPosition unregisters the pawn beforehand, and
    // MoveFinished removes a captured one afterwards.
    isOnBoard = false;
    isInHome = true;
    currentPosition = -1;
    if (auto* r = engine::GetRectTransform(gameObject()))
        r->SetAnchoredPosition3D(homePosition);
    else
        transform()->SetLocalPosition(homePosition);
    transform()->SetLocalRotation(homeRotation);
    gameObject()->SetActive(true);
}

// Places and registers the pawn without a walk and without the capture rule of MoveFinished.
// isInHome stays as it was, so a pawn coming from the base needs it cleared first, as
// SnapToPosition does.
void LudoPawnController::AddInstantly(int pos) {
    currentPosition = pos;
    if (pos == -1) return;
    auto* cell = CellAt(pos);
    if (!cell) {
        engine::LogError("[PAWN] AddInstantly: no cell at " + std::to_string(pos) + " (path " +
                         std::to_string(path.size()) + ")");
        return;
    }
    isOnBoard = true;
    UpdatePosition(AnchoredOf(pos));
    cell->AddPawn(this);
    RepositionPawns(cell->PawnCount(), pos);
}

void LudoPawnController::SnapToPosition(int pos) {
    // The order matters: the walk ends first, then the pawn leaves its old cell, and only then
    // does AddInstantly register it, so it is not counted in two stacks.
    CancelWalk();
    UnregisterFromPath();
    const int length = static_cast<int>(path.size());
    if (pos < 0) {
        ResetToHome();
    } else if (pos < length) {
        isInHome = false;
        isOnBoard = true;
        gameObject()->SetActive(true);
        AddInstantly(pos);
    } else {
        engine::LogError("[PAWN] SnapToPosition out of range: " + std::to_string(pos) + " (path " +
                         std::to_string(length) + ")");
        ResetToHome();
    }
}

void LudoPawnController::UpdatePosition(engine::Vector2 anchored) {
    if (auto* r = engine::GetRectTransform(gameObject())) r->SetAnchoredPosition(anchored);
}

void LudoPawnController::resetScale() { transform()->SetLocalScale(initScale); }

// ---- taps and moves ----

void LudoPawnController::MakeMove() {
    engine::Log("[COLYSEUS] pawn tapped index=" + std::to_string(index));
    auto* adapter = CurrentBoardAdapter();
    if (!adapter) {
        engine::LogError("[COLYSEUS] pawn tapped but the adapter is missing \xE2\x80\x94 click dropped.");
        return;
    }
    adapter->RequestMove(index);
}

void LudoPawnController::MakeMovePC() {
    if (!ludoController)
        if (auto* board = engine::GameObject::Find(LudoGameController::kObjectName))
            ludoController = board->GetComponent<LudoGameController>();
    if (!ludoController) {
        engine::LogError("[PAWN] MakeMovePC on " + gameObject()->name() + " without a board controller");
        return;
    }
    if (path.empty()) {
        engine::LogError("[PAWN] MakeMovePC on " + gameObject()->name() + " without a path");
        return;
    }
    // A move that arrives while the last one still animates starts from
    // where that one ends.
    if (walking_) {
        CancelWalk();
        // MoveBySteps advances currentPosition over the whole move without waiting for the
        // animation, so after cancelling it is the cell to stand on. Registering there makes the
        // pawn an ordinary member of that stack before the next move takes it off.
        if (currentPosition >= 0) AddInstantly(currentPosition);
    }
    if (auto* gui = ludoController->gUIController.get()) gui->PauseTimers();
    const int steps = ludoController->steps;
    // Leaving the base uses up one step. With steps = 6 the pawn goes to cell 0 and walks 5 more,
    // ending on index 5; with steps = 1 it stops on cell 0. The lower bound keeps steps = 0 from
    // giving -1.
    if (!isInHome && isOnBoard)
        MoveBySteps(steps);
    else
        GoToStartPosition(std::max(steps - 1, 0));
    isOnBoard = true;
}

void LudoPawnController::MoveBySteps(int steps) {
    const int length = static_cast<int>(path.size());
    if (length == 0) return;
    if (currentPosition < 0) {
        engine::LogError(
            "[PAWN] MoveBySteps on a pawn that is not on the board (pos=" + std::to_string(currentPosition) + ")");
        return;
    }
    if (currentPosition >= length) {
        engine::LogError("[PAWN] MoveBySteps: currentPosition " + std::to_string(currentPosition) + " outside path (" +
                         std::to_string(length) + ")");
        return;
    }
    // The last path index is the furthest a pawn can go. With 57 cells and the pawn on index 54,
    // max = 57 - 1 - 54 = 2, so a move of 4 is cut to 2.
    const int max = length - 1 - currentPosition;
    if (steps > max) {
        engine::LogError("[PAWN] MoveBySteps clamped: pos=" + std::to_string(currentPosition) +
                         " steps=" + std::to_string(steps) + " max=" + std::to_string(max));
        steps = max;
    }
    if (steps <= 0) return;

    if (auto* cell = CellAt(currentPosition)) {
        cell->RemovePawn(this);
        RepositionPawns(cell->PawnCount(), currentPosition);
    }
    transform()->SetAsLastSibling();
    // Counts the steps after clamping. Reaching cell 0 adds nothing, so a pawn walked from the
    // base has added exactly its currentPosition, the amount a capture takes back.
    if (PAC) PAC->Score += steps;

    walking_ = true;
    // Queues all steps at once, each with its own end points and delay, so currentPosition is the
    // target when the loop ends. Only the step with k == steps - 1 is marked last and leads to
    // MoveFinished.
    for (int k = 0; k < steps; ++k) {
        engine::Vector2 from = AnchoredOf(currentPosition);
        currentPosition += 1;
        engine::Vector2 to = AnchoredOf(currentPosition);
        StartStep(from, to, k, singlePathSpeed, k == steps - 1, true);
    }
}

void LudoPawnController::StartStep(engine::Vector2 from, engine::Vector2 to, int delay, float duration, bool last,
                                   bool playSound) {
    walkRoutines_.push_back(StartCoroutine(Step(from, to, delay, duration, last, playSound, walkId_)));
}

engine::Routine LudoPawnController::Step(engine::Vector2 from, engine::Vector2 to, int delay, float duration, bool last,
                                         bool playSound, unsigned walk) {
    transform()->SetLocalScale({kWalkScale * initScale.x, kWalkScale * initScale.y, initScale.z});
    // Staggers the steps: at 0.13 seconds per cell, the step with delay 2 begins after 0.26
    // seconds, about when the tween before it ends.
    if (delay > 0) co_await engine::WaitForSeconds(singlePathSpeed * delay);
    if (walk != walkId_) co_return;
    if (playSound) PlayStepSound();
    auto tween = engine::tween::Value(this, from, to, duration, [this](engine::Vector2 v) { UpdatePosition(v); });
    tween.SetEase(engine::tween::Ease::OutExpo);
    if (last)
        tween.OnComplete([this, walk] {
            // A callback from a cancelled walk must not register the pawn or capture anything, so
            // the id is compared once more.
            if (walk == walkId_) MoveFinished();
        });
}

void LudoPawnController::GoToStartPosition(int remaining) {
    if (path.empty()) return;
    transform()->SetAsLastSibling();
    isInHome = false;
    currentPosition = 0;
    isOnBoard = true;
    walking_ = true;
    walkRoutines_.push_back(StartCoroutine(StartMoveRoutine(remaining, walkId_)));
}

engine::Routine LudoPawnController::StartMoveRoutine(int remaining, unsigned walk) {
    auto* own = engine::GetRectTransform(gameObject());
    engine::Vector2 from = own ? own->anchoredPosition() : engine::Vector2{};
    // Converted into the pawn's own parent's space, since the base and the cells need not share a
    // parent.
    engine::Vector2 to = AnchoredInOwnParent(0);
    transform()->SetLocalScale({kWalkScale * initScale.x, kWalkScale * initScale.y, initScale.z});
    PlayStepSound();
    auto tween = engine::tween::Value(this, from, to, MoveToStartPositionSpeed,
                                      [this](engine::Vector2 v) { UpdatePosition(v); });
    tween.SetEase(engine::tween::Ease::OutExpo);
    // With steps still to come, finishing is left to the last step of MoveBySteps; finishing here
    // would apply the capture rule on a cell the pawn only passes.
    if (remaining <= 0)
        tween.OnComplete([this, walk] {
            if (walk == walkId_) MoveFinished();
        });
    auto ended = [tween] { return !tween.IsActive(); };
    co_await engine::WaitUntil(ended);
    if (walk != walkId_) co_return;
    if (remaining > 0) MoveBySteps(remaining);
}

void LudoPawnController::CancelWalk() {
    if (!walking_) return;
    // Raised first, so whatever still holds the old id ends without effect. currentPosition is
    // kept, which leaves the caller to decide where the pawn goes.
    ++walkId_;
    for (auto& routine : walkRoutines_) StopCoroutine(routine);
    walkRoutines_.clear();
    engine::tween::Tween::KillAllOf(this);
    walking_ = false;
    resetScale();
}

void LudoPawnController::PlayStepSound() {
    if (sound.empty()) return;
    // The counter only grows and the remainder picks the source: with three sounds, counts 0, 1,
    // 2, 3 play 0, 1, 2, 0. An empty slot stays silent but uses its turn.
    auto& source = sound[static_cast<size_t>(currentAudioSource) % sound.size()];
    currentAudioSource += 1;
    if (source) source->Play();
}

void LudoPawnController::MoveFinished() {
    walking_ = false;
    walkRoutines_.clear();
    resetScale();
    auto* cell = currentPosition >= 0 ? CellAt(currentPosition) : nullptr;
    if (currentPosition >= 0 && !cell)
        engine::LogError("[PAWN] MoveFinished: no cell at " + std::to_string(currentPosition));
    if (cell) {
        cell->AddPawn(this);
        engine::Log("Main in joint");
        engine::Log("Pawns count: " + std::to_string(cell->PawnCount()));

        if (!cell->isProtectedPlace) {
            auto& gm = GameManager::Instance();
            auto others = cell->pawns;  // captures change the cell's list
            for (int i = static_cast<int>(others.size()) - 1; i >= 0; --i) {
                LudoPawnController* other = others[i].get();
                if (!other || other == this || other->playerIndex == playerIndex || !cell->Contains(other)) continue;
                // Counted on the live list for each candidate. If one opposing seat has a single
                // pawn here and another has two, the single one is captured and the two stay.
                int sameSeat = 0;
                for (auto& p : cell->pawns)
                    if (p && p->playerIndex == other->playerIndex) ++sameSeat;
                if (sameSeat != 1) continue;  // a pair of one seat is left alone

                if (playerIndex >= 0 && playerIndex < static_cast<int>(gm.playerObjects.size()) &&
                    gm.playerObjects[playerIndex]) {
                    auto& seat = *gm.playerObjects[playerIndex];
                    seat.canEnterHome = true;
                    if (seat.homeLockObjects) seat.homeLockObjects->SetActive(false);
                }
                if (killedPawnSound) killedPawnSound->Play();
                if (other->PAC) {
                    // Has to come before ResetToHome, which sets currentPosition to -1: a pawn
                    // taken on index 12 costs 12 points, whereas subtracting -1 would add one.
                    other->PAC->Score -= other->currentPosition;
                    other->PAC->RedrawScore();
                }
                other->ResetToHome();
                cell->RemovePawn(other);
            }
        }

        RepositionPawns(cell->PawnCount(), currentPosition);
        if (currentPosition == static_cast<int>(path.size()) - 1 && inHomeSound) inHomeSound->Play();
        if (auto* adapter = CurrentBoardAdapter()) adapter->SyncScores();
    }
    if (PAC) PAC->RedrawScore();
}

// ---- highlight ----

void LudoPawnController::SetButtonState(bool on) {
    if (auto* button = GetComponent<engine::Button>()) {
        button->SetInteractable(on);
        button->SetEnabled(on);
    }
}

void LudoPawnController::Highlight(bool active) {
    if (isBot) {
        SetButtonState(false);
        if (active) {
            if (highlight) highlight->SetActive(true);
            resetScale();
        } else {
            if (highlight) highlight->SetActive(false);
            RelayoutCellIfStacked();
        }
        return;
    }
    // Brings the pawn to the front of its stack at full size so that it can be tapped; switching
    // off lays the stack out again and shrinks it back.
    if (active) {
        SetButtonState(true);
        SetImageRaycast(gameObject(), true);
        SetImageRaycast(pawnTop.get(), true);
        SetImageRaycast(pawnTopMultiple.get(), true);
        transform()->SetAsLastSibling();
        if (highlight) highlight->SetActive(true);
        resetScale();
    } else {
        SetButtonState(false);
        if (highlight) highlight->SetActive(false);
        RelayoutCellIfStacked();
    }
}

}  // namespace orvistar
