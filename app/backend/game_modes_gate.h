#pragma once
// The admin game-mode switches: Classic, Skill and Timer Ludo, Carrom, and
// the one-against-one and one-against-three seat counts. Cached in the
// preferences ("gm." keys), fetched again each time "Home" loads and applied
// to that scene: a disabled game card gets a "COMING SOON" badge and ignores
// taps, the seat tabs of a disabled seat count are hidden, and scene
// "carrom" is left at once while Carrom is off. The contest screens read the
// switches when a contest is joined.
//
// Static; the routines run on a hidden persistent object "[GameModesGate]".
// Main thread.
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Button;
namespace json {
class Value;
}
}  // namespace engine

namespace orvistar {

// All on but Carrom until the cache or a reply says otherwise.
struct GameModeSwitches {
    bool ludoClassic = true;
    bool ludoSkill = true;
    bool ludoTimer = true;
    bool carrom = false;
    bool oneVsOne = true;
    bool oneVsThree = true;
};

class GameModesGate {
public:
    static constexpr std::string_view Url = "api/game-settings";
    static constexpr std::string_view HomeScene = "Home";
    static constexpr std::string_view CarromScene = "carrom";
    static constexpr std::string_view BadgeName = "ComingSoon";
    static constexpr std::string_view RunnerName = "[GameModesGate]";
    static constexpr int TimeoutSeconds = 8;

    static constexpr std::string_view LudoClassicKey = "gm.ludoClassic";
    static constexpr std::string_view LudoSkillKey = "gm.ludoSkill";
    static constexpr std::string_view LudoTimerKey = "gm.ludoTimer";
    static constexpr std::string_view CarromKey = "gm.carrom";
    static constexpr std::string_view OneVsOneKey = "gm.oneVsOne";
    static constexpr std::string_view OneVsThreeKey = "gm.oneVsThree";

    class Runner : public engine::Component {};

    // ---- the switches (read-only for the rest of the app) ----
    static bool LudoClassic();
    static bool LudoSkill();
    static bool LudoTimer();
    static bool Carrom();
    static bool OneVsOne();
    static bool OneVsThree();
    // One-against-one off and one-against-three on: lists open on the 1v3 tab.
    static bool PreferFourPlayer();
    static bool HasCache();
    static const GameModeSwitches& Current();
    // Replaces the switches in memory only (the cache is written by a fetch).
    static void Apply(const GameModeSwitches& switches);

    // Start-up hook, run once the first scene has loaded.
    static void Boot();

    // ---- steps, public for tests and the routines that chain them ----
    static void LoadCache();
    static void SaveCache();
    static Runner* EnsureRunner();
    static engine::Routine Refresh();
    static engine::Routine Fetch();
    // Reads the "games" object of a reply into the switches and the cache.
    static void ApplyReply(const engine::json::Value& games);
    static void ApplyNow(engine::Scene& scene);
    static void ApplyComingSoon(engine::GameObject* card, bool disabled);
    static void ApplySeatToggles(engine::Scene& scene);
    // A switch value: bools as sent; numbers (and number texts) on unless 0;
    // "true"/"false" in any case as they read; an empty text off; other texts on.
    static bool ReadSwitch(const engine::json::Value& value);
    // First object of that name in the loaded scenes named like `scene`,
    // inactive ones included.
    static engine::GameObject* FindInScene(const engine::Scene& scene, std::string_view name);
};

}  // namespace orvistar
