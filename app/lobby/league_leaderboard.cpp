/*
 * Fills a league's ranking list from one back-end reply. Load starts Fetch on the owner component;
 * Fetch empties the holder, posts the league form, builds a row for each reply entry and starts a
 * separate LoadPro_pic routine for each row's picture. Rank is the entry's position in the reply,
 * so the reply's order decides it. The bots' names gathered on the way go to GameManager at the
 * end, once the rows are built.
 */
#include "app/lobby/league_leaderboard.h"

#include <utility>
#include <vector>

#include "app/backend/api_request.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"
#include "engine/graphics/texture.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/graphic.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;

namespace {

GameObject* ChildAt(GameObject* go, int index) {
    if (!go || index < 0 || index >= go->childCount()) return nullptr;
    return go->GetChild(index);
}

void SetChildText(GameObject* row, int index, const std::string& text) {
    // A missing child, or one without a text, leaves the row as it is.
    if (auto* label = ChildAt(row, index) ? ChildAt(row, index)->GetComponentInChildren<engine::Text>(true) : nullptr)
        label->SetText(text);
}

}  // namespace

http::Fields LeagueLeaderboard::LeagueForm(const std::string& leagueId) {
    return {{"matchid", leagueId}, {"playerid", engine::Prefs::GetString("PID", "")}};
}

void LeagueLeaderboard::Load(engine::Component& owner, std::string leagueId, OwnRow ownRow) {
    // The old routine is stopped on the component that started it, which may differ from the new
    // owner, so owner_ is replaced only afterwards.
    if (owner_ && running_.IsRunning()) owner_->StopCoroutine(running_);
    owner_ = engine::Ref<engine::Component>(&owner);
    running_ = owner.StartCoroutine(Fetch(owner_, holder, row, std::move(leagueId), std::move(ownRow)));
}

// Static, with its inputs taken by value: while it waits for the reply it uses its own copies and
// not the fields of the list object.
engine::Routine LeagueLeaderboard::Fetch(engine::Ref<engine::Component> owner, engine::Ref<GameObject> holder,
                                         RowTemplate row, std::string leagueId, OwnRow ownRow) {
    if (holder) MyExtension::ClearChildren(holder.get());
    http::Response reply = co_await http::Send(http::Request::PostForm(api::Url(UsersPath), LeagueForm(leagueId)));
    if (!api::Succeeded(reply)) {
        engine::LogError("[LEAGUE] Leaderboard failed: " + api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const std::string pid = engine::Prefs::GetString("PID", "");
    std::vector<OptionalText> bots;
    int rank = 0;
    for (const auto& entry : parsed.value["leagueleaderboard"].items()) {
        // Counted before a row is built, like the bot names below, so a row that cannot be made
        // leaves a gap: if the third fails, the next still shows "#4".
        ++rank;
        if (entry["is_bot"].IsNumber() && entry["is_bot"].AsInt() == 1)
            bots.emplace_back(entry["player_name"].AsString());
        auto* item = holder && row ? row(holder.get()) : nullptr;
        if (!item) continue;
        const bool own = entry["player_id"].AsString() == pid;
        if (!own) {
            if (auto* image = item->GetComponent<engine::Image>()) image->color = engine::Color::white();
        } else if (ownRow) {
            ownRow(entry);
        }
        auto* picture = ChildAt(item, 0);
        if (auto* marker = ChildAt(picture, 0)) marker->SetActive(rank <= 3);
        if (picture && owner) {
            engine::Ref<engine::Image> slot(picture->GetComponent<engine::Image>());
            // The row may be cleared by a newer load while its picture downloads, so the image is
            // held by Ref and checked again on arrival.
            auto setPicture = [slot](std::shared_ptr<engine::Sprite> sprite) {
                if (sprite && slot) slot->SetSprite(std::move(sprite));
            };
            owner->StartCoroutine(LoadPro_pic(entry["pic_url"].AsString(), std::move(setPicture)));
        }
        SetChildText(item, 2, "");
        SetChildText(item, 1, entry["player_name"].AsString());
        SetChildText(item, 3, entry["points"].AsString());
        SetChildText(item, 4, "#" + std::to_string(rank));
    }
    // Replaces the whole previous list. A failed request returns earlier and leaves the old names
    // in place.
    GameManager::Instance().leaguebotsName = std::move(bots);
}

engine::Routine LeagueLeaderboard::LoadPro_pic(std::string url,
                                               std::function<void(std::shared_ptr<engine::Sprite>)> done) {
    // Each way out calls `done` once, with nullptr when there is no picture.
    if (url.empty()) {
        done(nullptr);
        co_return;
    }
    http::Response reply = co_await http::Send(http::Request::Get(url));
    auto texture = api::PictureOf(reply, "[LEAGUE] Picture", "[LEAGUE] Picture failed: ");
    if (!texture) {
        done(nullptr);
        co_return;
    }
    done(engine::Sprite::FromTexture(std::move(texture), {0, 0}));
}

}  // namespace orvistar
