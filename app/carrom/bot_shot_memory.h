#pragma once
// What the bot remembers for the rest of a match: plans that failed (by plan
// key) and striker x values from which an intended coin did not move (by
// target-and-pocket key). The bot's turn writes it from each shot's outcome;
// the shot planner reads it to skip plans and positions. Main thread only.
//
// Keys use the objects' instance numbers in decimal: "<target>|<pocket>" or
// "<target>|RELEASE" without a pocket; a plan key adds "|<shot type name>".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace orvistar {

// "(x, y)" with two decimals, for the bot's log lines.
std::string PointText(engine::Vector2 v);

enum class AdvancedShotType { DirectPocket = 0, BankPocket = 1, ReleaseFromWall = 2 };
const char* ShotTypeName(AdvancedShotType type);

enum class BotDifficulty { Easy = 0, Medium = 1, Hard = 2 };
const char* DifficultyName(BotDifficulty level);

class BotShotMemory {
public:
    float stuckRetryMinimumXDistance = 0.75f;
    std::int32_t maxRememberedStuckPositions = 5;
    std::map<std::string, std::vector<float>> stuckShotPositions;
    std::map<std::string, std::int32_t> failedProPlans;

    static std::string TargetPocketKey(const engine::GameObject* target, const engine::GameObject* pocket);
    static std::string PlanKey(const engine::GameObject* target, const engine::GameObject* pocket,
                               AdvancedShotType type);

    // A remembered x closer than stuckRetryMinimumXDistance rejects `x`.
    bool IsRejectedStuckPosition(const engine::GameObject* target, const engine::GameObject* pocket, float x) const;
    // Appends x unless one within 0.1 is listed; keeps the newest
    // maxRememberedStuckPositions. Logged.
    void RememberStuckPosition(const engine::GameObject* target, const engine::GameObject* pocket, float x);
    void ForgetStuckPositions(const engine::GameObject* target, const engine::GameObject* pocket);
    std::int32_t FailureCount(const std::string& planKey) const;
    // One more failure, two for a foul; returns the new count.
    std::int32_t RecordFailure(const std::string& planKey, bool foul);
    void ClearFailures(const std::string& planKey) { failedProPlans.erase(planKey); }
};

}  // namespace orvistar
