#pragma once
// The admin game-mode switches as the contest screens read them. The
// switches are fetched from the back-end's game settings by their own
// runner, which hands each result to Apply; until then every mode is
// enabled. A false switch blocks the matching contest join.
namespace orvistar {

struct GameModeSwitches {
    bool ludoClassic = true;
    bool ludoSkill = true;
    bool ludoTimer = true;
    bool carrom = true;
    bool oneVsOne = true;
    bool oneVsThree = true;
};

class GameModesGate {
public:
    static bool LudoClassic();
    static bool LudoSkill();
    static bool LudoTimer();
    static bool Carrom();
    static bool OneVsOne();
    static bool OneVsThree();
    // One against one off and one against three on: the Ludo lists open on
    // their one-against-three tab.
    static bool PreferFourPlayer();

    static const GameModeSwitches& Current();
    static void Apply(const GameModeSwitches& switches);
};

}  // namespace orvistar
