/*
 * Stores the outcome of the bot's earlier shots under text keys and answers whether a plan or a
 * striker position should be avoided. Stuck positions are kept per target and pocket whatever the
 * shot type, while failures are counted per plan key, which adds the type. The name and point
 * helpers also serve the log lines.
 */
#include "app/carrom/bot_shot_memory.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/core/log.h"

namespace orvistar {

std::string PointText(engine::Vector2 v) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << "(" << v.x << ", " << v.y << ")";
    return out.str();
}

const char* ShotTypeName(AdvancedShotType type) {
    switch (type) {
        case AdvancedShotType::DirectPocket: return "DirectPocket";
        case AdvancedShotType::BankPocket: return "BankPocket";
        case AdvancedShotType::ReleaseFromWall: return "ReleaseFromWall";
    }
    return "DirectPocket";
}

const char* DifficultyName(BotDifficulty level) {
    switch (level) {
        case BotDifficulty::Easy: return "Easy";
        case BotDifficulty::Medium: return "Medium";
        case BotDifficulty::Hard: return "Hard";
    }
    return "Medium";
}

// Target 12 with pocket 40 gives "12|40", and without a pocket "12|RELEASE". A null target is
// written as 0.
std::string BotShotMemory::TargetPocketKey(const engine::GameObject* target, const engine::GameObject* pocket) {
    std::string key = target ? std::to_string(target->instanceId()) : "0";
    key += "|";
    key += pocket ? std::to_string(pocket->instanceId()) : "RELEASE";
    return key;
}

std::string BotShotMemory::PlanKey(const engine::GameObject* target, const engine::GameObject* pocket,
                                   AdvancedShotType type) {
    return TargetPocketKey(target, pocket) + "|" + ShotTypeName(type);
}

// The comparison is strict: with a distance of 0.75, a remembered 1.0 rejects 1.5 but accepts
// 1.75.
bool BotShotMemory::IsRejectedStuckPosition(const engine::GameObject* target, const engine::GameObject* pocket,
                                            float x) const {
    auto it = stuckShotPositions.find(TargetPocketKey(target, pocket));
    if (it == stuckShotPositions.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](float seen) { return std::fabs(seen - x) < stuckRetryMinimumXDistance; });
}

// A near-duplicate returns before anything is stored or logged. New values go to the back and the
// surplus leaves from the front, so the oldest is forgotten first; a negative cap counts as 0 and
// keeps none.
void BotShotMemory::RememberStuckPosition(const engine::GameObject* target, const engine::GameObject* pocket, float x) {
    auto& list = stuckShotPositions[TargetPocketKey(target, pocket)];
    if (std::any_of(list.begin(), list.end(), [&](float seen) { return std::fabs(seen - x) <= 0.1f; })) return;
    list.push_back(x);
    const auto cap = static_cast<size_t>(std::max<std::int32_t>(maxRememberedStuckPositions, 0));
    while (list.size() > cap) list.erase(list.begin());
    std::ostringstream line;
    line << "[BOT STUCK] Remembering failed position | Target=" << (target ? target->name() : "null")
         << " | Pocket=" << (pocket ? pocket->name() : "null") << " | StrikerX=" << x;
    engine::Log(line.str());
}

void BotShotMemory::ForgetStuckPositions(const engine::GameObject* target, const engine::GameObject* pocket) {
    stuckShotPositions.erase(TargetPocketKey(target, pocket));
}

std::int32_t BotShotMemory::FailureCount(const std::string& planKey) const {
    auto it = failedProPlans.find(planKey);
    return it == failedProPlans.end() ? 0 : it->second;
}

// A key not seen before starts at 0, so a plain miss followed by a foul gives 1 and then 3.
std::int32_t BotShotMemory::RecordFailure(const std::string& planKey, bool foul) {
    return failedProPlans[planKey] += foul ? 2 : 1;
}

}  // namespace orvistar
