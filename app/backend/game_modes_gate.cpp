#include "app/backend/game_modes_gate.h"

#include "engine/core/runtime.h"

namespace orvistar {

namespace {
GameModeSwitches& Switches() { return engine::Runtime::Current().State<GameModeSwitches>(); }
}  // namespace

const GameModeSwitches& GameModesGate::Current() { return Switches(); }
void GameModesGate::Apply(const GameModeSwitches& switches) { Switches() = switches; }

bool GameModesGate::LudoClassic() { return Switches().ludoClassic; }
bool GameModesGate::LudoSkill() { return Switches().ludoSkill; }
bool GameModesGate::LudoTimer() { return Switches().ludoTimer; }
bool GameModesGate::Carrom() { return Switches().carrom; }
bool GameModesGate::OneVsOne() { return Switches().oneVsOne; }
bool GameModesGate::OneVsThree() { return Switches().oneVsThree; }
bool GameModesGate::PreferFourPlayer() { return !Switches().oneVsOne && Switches().oneVsThree; }

}  // namespace orvistar
