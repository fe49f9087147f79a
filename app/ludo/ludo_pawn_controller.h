#pragma once
// One pawn on the Ludo board. A tap asks the room-server adapter for the
// move; a move the server decided is walked cell by cell along the pawn's
// own path (a tween per cell, a step sound, a slight enlargement); the end
// of the walk registers the pawn on its cell, applies the local capture rule
// and plays the home sound. The adapter also places pawns instantly.
//
// Positions are indices into `path` (-1 is the base); the room server counts
// them the same way. Walk routines and tweens belong to this component, so
// they end with the pawn; a snap or a reset stops a walk in progress.
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class RectTransform;
}

namespace orvistar {

class LudoPathObjectController;
class LudoGameController;
class PlayerAvatarController;

class LudoPawnController : public engine::Component {
public:
    int index = -1;  // pawn number 0..3 within its seat (the server's pawn number)
    int playerIndex = 0;  // local slot in GameManager::playerObjects
    bool isBot = false;  // bot pawns are never tappable
    // Start cell first, then the shared track in playing order, the home
    // column and the final home cell. The four pawns of a seat share it.
    std::vector<engine::Ref<engine::GameObject>> path;
    int currentPosition = -1;
    bool isInHome = true;  // in the base (starting yard)
    bool isOnBoard = false;
    float singlePathSpeed = 0.13f;  // seconds per cell, also the stagger between cells
    float MoveToStartPositionSpeed = 0.25f;  // seconds from the base to the start cell
    // Where ResetToHome puts the pawn: its place in the parent's space and
    // its local rotation, recorded when it wakes.
    engine::Vector3 homePosition{};
    float homeRotation = 0;
    engine::Vector3 initScale{1, 1, 1};  // recorded at start
    engine::Ref<engine::RectTransform> rect;
    engine::Ref<engine::GameObject> dice;  // the seat's dice; its parent carries the seat panel
    engine::Ref<PlayerAvatarController> PAC;
    engine::Ref<LudoGameController> ludoController;
    engine::Ref<engine::GameObject> highlight;
    engine::Ref<engine::GameObject> pawnTop;
    engine::Ref<engine::GameObject> pawnTopMultiple;
    std::vector<engine::Ref<engine::AudioSource>> sound;  // step sounds, played in rotation
    int currentAudioSource = 0;
    engine::Ref<engine::AudioSource> killedPawnSound;
    engine::Ref<engine::AudioSource> inHomeSound;
    int BoardPos = 0;  // track number of the cell last stood on

    // ---- taps and moves ----
    // Tap handler: forwards the pawn number to the adapter.
    void MakeMove();
    // Plays the move whose length the board controller's `steps` holds.
    void MakeMovePC();
    // Places the pawn at once: < 0 base, inside the path that cell, else an
    // error and the base.
    void SnapToPosition(int pos);
    void MoveBySteps(int steps);
    void GoToStartPosition(int remaining);
    void MoveFinished();

    // ---- set-up and state ----
    void SetPawnIndex(int value);
    void setPlayerIndex(int value) { playerIndex = value; }
    int CurrentPosition() const { return currentPosition; }
    int GetPawnIndex() const { return index; }
    int GetPlayerIndex() const { return playerIndex; }
    void setBoardPos(int value);
    // A walk (or the move out of the base) is animating.
    bool IsWalking() const { return walking_; }

    void Highlight(bool active);
    void ResetToHome();
    void AddInstantly(int pos);
    void UpdatePosition(engine::Vector2 anchored);
    void resetScale();

    // ---- cell layout ----
    // Lays out the first `otherCount` pawns of the cell at path[pos]: side by
    // side, smaller, the local player's pawns last and on top.
    void RepositionPawns(int otherCount, int pos);
    void CheckIfPawnInJoint();
    // BoardPos of the first path cell, -1 without one.
    int PathStartBoardPos() const;
    // The cell at path[pos], or null.
    LudoPathObjectController* CellAt(int pos) const;

    void Awake() override;
    void Start() override;

private:
    void StartStep(engine::Vector2 from, engine::Vector2 to, int delay, float duration, bool last, bool playSound);
    engine::Routine Step(engine::Vector2 from, engine::Vector2 to, int delay, float duration, bool last, bool playSound,
                         unsigned walk);
    engine::Routine StartMoveRoutine(int remaining, unsigned walk);
    // Stops a walk in progress: its routines and tweens end, the scale returns.
    void CancelWalk();
    void PlayStepSound();
    engine::Vector2 AnchoredOf(int pos) const;
    // The cell's position in this pawn's anchored coordinates.
    engine::Vector2 AnchoredInOwnParent(int pos) const;
    void UnregisterFromPath();
    void SetButtonState(bool interactable);
    void RelayoutCellIfStacked();

    std::vector<engine::Coroutine> walkRoutines_;
    unsigned walkId_ = 0;
    bool walking_ = false;
};

}  // namespace orvistar
