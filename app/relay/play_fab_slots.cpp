// Opponent slots: human opponents from the room, bots from the master's
// AddBot event, names and pictures from the back-end, and the older local
// bot fill.
#include <algorithm>

#include "app/backend/api_request.h"
#include "app/backend/static_strings.h"
#include "app/ludo/game_manager.h"
#include "app/relay/control_avatars.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_match_ports.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"

namespace orvistar {

using engine::Prefs;
namespace http = engine::http;

namespace {

// Extends every slot list to hold `slot`.
void GrowSlots(int slot) {
    // A negative slot is ignored. The four lists are measured and grown separately because their
    // lengths may differ, and none is shortened, so entries already filled keep their values.
    if (slot < 0) return;
    auto& gm = GameManager::Instance();
    const size_t need = static_cast<size_t>(slot) + 1;
    // A new id entry holds an empty string and is not unset. GetFirstFreeSlot counts both as free,
    // but LocalBotFill passes over an entry that is set, even to empty text.
    if (gm.opponentsIDs.size() < need) gm.opponentsIDs.resize(need, std::string());
    if (gm.opponentsNames.size() < need) gm.opponentsNames.resize(need, std::string("Player"));
    if (gm.opponentsAvatars.size() < need) gm.opponentsAvatars.resize(need);
    if (gm.opponentsIsBot.size() < need) gm.opponentsIsBot.resize(need, false);
}

// The coroutines below hold an id across a web request and ask this afterwards, so that a late
// reply does not write into a slot given to another player. An unset id compares as empty text,
// and a slot out of range matches nothing.
bool SlotIs(int slot, const std::string& id) {
    const auto& ids = GameManager::Instance().opponentsIDs;
    return slot >= 0 && static_cast<size_t>(slot) < ids.size() && ids[static_cast<size_t>(slot)].value_or("") == id;
}

// Looks at the picture list alone, since that is the list its callers are about to write.
bool HasSlot(int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < GameManager::Instance().opponentsAvatars.size();
}

std::string SlotId(int slot) {
    const auto& ids = GameManager::Instance().opponentsIDs;
    return slot >= 0 && static_cast<size_t>(slot) < ids.size() ? ids[static_cast<size_t>(slot)].value_or("") : "";
}

// "http://localhost:3000/u/a.png?x" on the back-end base: base + "/u/a.png?x".
std::string OffLocalhost(const std::string& address) {
    // An address without "localhost" comes back unchanged, including an empty one.
    if (address.find("localhost") == std::string::npos) return address;
    const size_t scheme = address.find("://");
    // The search starts past "://", or its slashes would be taken for the start of the path. In
    // the example above "://" is at 4, the search starts at 7 and the path is found at 21.
    const size_t pathStart = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string base = StaticStrings::baseURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The base has lost its trailing slashes because the kept path brings its own; an address
    // without a path gets a single "/".
    return base + (pathStart == std::string::npos ? "/" : address.substr(pathStart));
}

// A failed request and an undecodable body both end as null with a non-empty error, so callers
// need only test the texture and can log the text as it is.
std::shared_ptr<engine::Texture> DecodePicture(const http::Response& reply, std::string* error) {
    if (!api::Succeeded(reply)) {
        *error = reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error;
        return nullptr;
    }
    auto texture = engine::DecodeImage(std::string_view(reply.body), error);
    if (!texture && error->empty()) *error = "unreadable picture";
    return texture;
}

}  // namespace

// Gives the lowest slot whose id is unset or empty, or -1. It searches only the entries that exist
// and does not grow the list: ids {"12", "", unset} give 1, while an empty list gives -1.
int PlayFabManager::GetFirstFreeSlot() const {
    const auto& ids = GameManager::Instance().opponentsIDs;
    for (size_t i = 0; i < ids.size(); ++i)
        if (!ids[i] || ids[i]->empty()) return static_cast<int>(i);
    return -1;
}

// Turns away blank text and picture addresses that arrive where an id belongs. The tests run on a
// trimmed copy; "http" and the file endings match in either case, "/Avatar/" only as written. So "
// 57 " passes and "a.PNG" does not. Whether the back-end knows the id is not checked.
bool PlayFabManager::ValidBackendId(std::string_view id) {
    const std::string_view t = engine::Trim(id);
    if (id.empty() || t.empty()) return false;
    return !engine::StartsWithIgnoreCase(t, "http") && t.find("/Avatar/") == std::string_view::npos &&
           !engine::EndsWithIgnoreCase(t, ".png") && !engine::EndsWithIgnoreCase(t, ".jpg") &&
           !engine::EndsWithIgnoreCase(t, ".jpeg");
}

// The panel may not exist, and then the call does nothing. The slot lists are therefore written
// before the panel is told.
void PlayFabManager::PanelPlayerJoined(int slot, const std::string& id) {
    if (auto* panel = GameManager::Instance().controlAvatars.get()) panel->PlayerJoined(slot, id);
}

void PlayFabManager::PanelRefreshAvatar(int slot) {
    if (auto* panel = GameManager::Instance().controlAvatars.get()) panel->RefreshOpponentAvatar(slot);
}

std::shared_ptr<engine::Sprite> PlayFabManager::RandomBotPicture() {
    if (avatarSprites.empty()) {
        engine::LogWarning("[Bot Avatar] avatarSprites is empty or not assigned");
        return nullptr;
    }
    // Both bounds are inclusive, hence the size minus one. The empty list has to be turned away
    // first, as 0 - 1 would wrap round to the largest size_t.
    std::uniform_int_distribution<size_t> pick(0, avatarSprites.size() - 1);
    return avatarSprites[pick(rng_)];
}

void PlayFabManager::RegisterOpponent(const std::string& name, const std::string& id, int slot) {
    if (id.empty()) {
        engine::LogError("[MATCH] Opponent without an id in slot " + std::to_string(slot));
        return;
    }
    // Registering the same id in the same slot again changes nothing, which avoids a second panel
    // notice and a second details request.
    if (SlotIs(slot, id)) return;
    auto& gm = GameManager::Instance();
    // Each opponent's own name feeds the match history (oppo1..oppo3).
    std::string* names[] = {&gm.Name1, &gm.Name2, &gm.Name3};
    if (slot >= 0 && slot < 3) *names[slot] = name;
    GrowSlots(slot);
    gm.opponentsNames[static_cast<size_t>(slot)] = name;
    gm.opponentsIDs[static_cast<size_t>(slot)] = id;
    // The slot may have held a bot before, so the flag is cleared explicitly; GrowSlots sets it
    // only for new entries.
    gm.opponentsIsBot[static_cast<size_t>(slot)] = false;
    // Shown at once with the room's name; the details refine it when they come.
    PanelPlayerJoined(slot, id);
    GetProPic(slot, id);
}

// ---- bots announced by the master ----

void PlayFabManager::OnAddBot(const platform::RelayValue& content) {
    const auto bot = relay::AddBotEvent::Decode(content);
    if (!bot) {
        engine::LogWarning("[Bot] AddBot content is not an array; dropped.");
        return;
    }
    auto& gm = GameManager::Instance();
    // Both flags are set before the slot search, so they stay set even when the bot finds no free
    // slot.
    gm.isBotMatch = true;
    gm.isPlayingWithComputer = true;
    const int slot = GetFirstFreeSlot();
    if (slot < 0) {
        engine::LogWarning("[Bot] No free slot available");
        return;
    }
    GrowSlots(slot);
    // The slot needs a non-empty id, or it would still count as free and the next bot would take
    // it. The fallback ends in the slot number, which keeps the fallback ids of two slots apart.
    std::string id = bot->botId;
    if (!ValidBackendId(id)) {
        engine::LogError("[Bot] \"" + id + "\" is not a back-end id; slot " + std::to_string(slot) +
                         " uses a fallback.");
        id = kBotFallbackPrefix + std::to_string(slot);
    }
    const auto i = static_cast<size_t>(slot);
    gm.opponentsIDs[i] = id;
    gm.opponentsIsBot[i] = true;
    gm.opponentsNames[i] = bot->name.empty() ? std::string("Bot") : bot->name;
    gm.opponentsAvatars[i] = RandomBotPicture();
    PanelPlayerJoined(slot, id);
    // A picture address in the event takes precedence over the details request. Without one, a bot
    // with a back-end id is looked up, and a bot with a fallback id keeps its random picture
    // because there is nothing to ask for.
    if (!bot->avatar.empty() && bot->avatar.starts_with("http"))
        StartCoroutine(DownloadBotPicture(bot->avatar, slot));
    else if (!id.starts_with(kBotFallbackPrefix))
        GetProPic(slot, id);
}

engine::Routine PlayFabManager::DownloadBotPicture(std::string url, int slot) {
    GrowSlots(slot);
    // Read before the wait, so that the check after the download can tell whether the slot still
    // belongs to the same bot.
    const std::string id = SlotId(slot);
    auto candidate = GameManager::Instance().opponentsAvatars[static_cast<size_t>(slot)];
    if (!url.empty() && url.starts_with("http")) {
        http::Response reply = co_await http::Send(api::WithTimeout(http::Request::Get(url), kPictureTimeoutSeconds));
        std::string error;
        if (auto texture = DecodePicture(reply, &error))
            candidate = engine::Sprite::FromTexture(std::move(texture), {0.5f, 0.5f});
        else
            engine::LogWarning("[Bot Avatar] Download failed: " + error + " " + url);
    } else {
        engine::LogWarning("[Bot Avatar] Empty/invalid bot avatar URL. Using fallback.");
    }
    // The slot was given to someone else meanwhile (a new search).
    if (!SlotIs(slot, id)) co_return;
    // The check above proves only that the id list reaches this slot; the picture list has its own
    // length.
    GrowSlots(slot);
    // Reached without a picture when the slot had none and the download failed. The result may
    // still be null if there are no bot pictures.
    if (!candidate) candidate = RandomBotPicture();
    GameManager::Instance().opponentsAvatars[static_cast<size_t>(slot)] = candidate;
    PanelPlayerJoined(slot, id);
    if (auto* carrom = CurrentCarromMatch()) carrom->RefreshPlayerImages();
}

// ---- opponent details ----

void PlayFabManager::GetProPic(int index, std::string id) {
    if (id.empty()) {
        engine::LogError("❌ GetProPic aborted: invalid playerId (index=" + std::to_string(index) + ")");
        return;
    }
    // The slot must already exist, so callers grow the lists before asking for details.
    if (!HasSlot(index)) {
        engine::LogError("❌ GetProPic aborted: index " + std::to_string(index) + " out of range (count=" +
                         std::to_string(GameManager::Instance().opponentsAvatars.size()) + ")");
        return;
    }
    StartCoroutine(FetchDetails(index, std::move(id)));
}

engine::Routine PlayFabManager::FetchDetails(int slot, std::string id) {
    auto request = http::Request::PostForm(api::Url(kDetailsPath), {{"playerid", id}});
    request.headers.emplace_back("Authorization", "Bearer " + Prefs::GetString("JWT", ""));
    http::Response reply = co_await http::Send(api::WithTimeout(std::move(request), kDetailsTimeoutSeconds));
    // A failed request leaves the slot's name and picture as they are, unlike an answered request
    // with the wrong message, which sets the default picture.
    if (!api::Succeeded(reply)) {
        engine::LogError("[GetProPic ERROR] Code=" + std::to_string(reply.status) + " | " + reply.body);
        co_return;
    }
    // A reply that comes after the slot changed hands belongs to nobody.
    if (!SlotIs(slot, id)) co_return;
    const auto parsed = engine::json::Parse(reply.body);
    const auto& json = parsed.value;
    const std::string message = json["message"].AsString();
    // Uses the first bot picture, or null when there are none, and tells the panel in both cases.
    auto defaultPicture = [this, slot] {
        if (HasSlot(slot))
            GameManager::Instance().opponentsAvatars[static_cast<size_t>(slot)] =
                avatarSprites.empty() ? nullptr : avatarSprites.front();
        PanelPlayerJoined(slot, SlotId(slot));
    };
    if (!parsed.ok || message != kDetailsFetched) {
        engine::LogWarning("[GetProPic] API failed for id=" + id + ": " + message);
        defaultPicture();
        co_return;
    }
    const auto& data = json["playerdata"][0];
    if (data.IsAbsent()) co_return;
    // The id may come as JSON text or as a number, so both are turned into text before comparing:
    // 57 and "57" both match a request for "57". An empty id in the reply is let through.
    const auto& repliedId = data["playerid"];
    const std::string replied = repliedId.IsString() ? repliedId.AsString() : repliedId.AsDecimalText();
    if (!replied.empty() && replied != id) {
        engine::LogError("[GetProPic] Reply for player " + replied + " to a request for " + id + "; ignored.");
        co_return;
    }
    auto& gm = GameManager::Instance();
    // An empty name in the reply leaves the name the slot already has.
    if (const std::string name = data["username"].AsString(); !name.empty())
        gm.opponentsNames[static_cast<size_t>(slot)] = name;
    // Shows the name now, without waiting for the picture download.
    PanelPlayerJoined(slot, SlotId(slot));
    const std::string photo = OffLocalhost(data["photo"].AsString());
    // A relative path such as "/u/a.png" also ends here, because only localhost addresses are
    // moved to the back-end base.
    if (photo.empty() || !photo.starts_with("http")) {
        engine::LogWarning("[GetProPic] No picture address for id=" + id);
        defaultPicture();
        co_return;
    }
    loadImageOpponent(photo, slot, SlotId(slot));
}

void PlayFabManager::loadImageOpponent(std::string url, int index, std::string id) {
    StartCoroutine(DownloadOpponentPicture(std::move(url), index, std::move(id)));
}

engine::Routine PlayFabManager::DownloadOpponentPicture(std::string url, int slot, std::string id) {
    http::Response reply = co_await http::Send(api::WithTimeout(http::Request::Get(url), kPictureTimeoutSeconds));
    if (!SlotIs(slot, id)) co_return;
    std::string error;
    auto texture = DecodePicture(reply, &error);
    auto& gm = GameManager::Instance();
    // Unlike a bot's download, a failure here replaces the slot's current picture with the first
    // bot picture.
    if (!texture) {
        engine::LogWarning("[loadImageOpponent] Failed: " + error + " " + url);
        if (HasSlot(slot))
            gm.opponentsAvatars[static_cast<size_t>(slot)] = avatarSprites.empty() ? nullptr : avatarSprites.front();
        PanelPlayerJoined(slot, id);
        co_return;
    }
    if (HasSlot(slot))
        gm.opponentsAvatars[static_cast<size_t>(slot)] = engine::Sprite::FromTexture(std::move(texture), {0, 0});
    PanelRefreshAvatar(slot);
    PanelPlayerJoined(slot, id);
}

// ---- the older local bot fill ----

void PlayFabManager::LoadBots() {
    // LocalBot uses y as the count of pictures recorded in dexes, so a new fill has to start from
    // zero.
    y = 0;
    e = 0;
    dexes.fill(100);
    dexe.fill(100);
    // The room is closed and hidden before LocalBotFill waits and counts players, so that
    // newcomers do not take places about to go to bots.
    if (Relay().InRoom()) {
        Relay().SetRoomOpen(false);
        Relay().SetRoomVisible(false);
    }
    StartCoroutine(LocalBotFill());
}

engine::Routine PlayFabManager::LocalBotFill() {
    co_await engine::WaitForSeconds(3);
    auto& relay = Relay();
    // Checked after the wait, so the client that is master at that moment does the filling.
    if (!relay.IsMasterClient()) co_return;
    auto& gm = GameManager::Instance();
    const auto* room = relay.CurrentRoom();
    // Without a room only the local player counts. With four required and one present, three slots
    // are filled, as far as the id list has unset entries.
    int missing = gm.requiredPlayers - (room ? room->playerCount() : 1);
    for (size_t i = 0; i < gm.opponentsIDs.size() && missing > 0; ++i) {
        if (gm.opponentsIDs[i]) continue;  // only a slot never given an id
        StartCoroutine(LocalBot(static_cast<int>(i)));
        --missing;
    }
}

engine::Routine PlayFabManager::LocalBot(int slot) {
    GrowSlots(slot);
    std::uniform_real_distribution<double> wait(0.0, 0.9);
    co_await engine::WaitForSeconds(wait(rng_));
    auto& gm = GameManager::Instance();
    const auto i = static_cast<size_t>(slot);
    // The slot's own number stands in for the picture index when there are no pictures, so the id
    // and name lookups below still have an index.
    size_t p = i;
    if (!avatarSprites.empty()) {
        std::uniform_int_distribution<size_t> pick(0, avatarSprites.size() - 1);
        p = pick(rng_);
        // Only the first y entries are pictures given out; the rest is filler. With five pictures
        // and {3, 1} recorded, a draw of 3 or 1 is repeated until 0, 2 or 4 comes. The size test
        // below guarantees that an unused picture is left, so the loop can end.
        auto used = [this](size_t index) {
            return std::find(dexes.begin(), dexes.begin() + y, static_cast<int>(index)) != dexes.begin() + y;
        };
        // Once every picture is given out, the first draw is kept.
        if (static_cast<size_t>(y) < avatarSprites.size())
            while (used(p)) p = pick(rng_);
    }
    if (y < static_cast<int>(dexes.size())) dexes[static_cast<size_t>(y++)] = static_cast<int>(p);
    if (p < avatarSprites.size()) gm.opponentsAvatars[i] = avatarSprites[p];
    // An index past the end, an unset entry and an empty one all read as "", which moves the
    // search on to the next source.
    auto botIdAt = [&](size_t k) -> std::string {
        return k < gm.botid.size() && gm.botid[k] && !gm.botid[k]->empty() ? *gm.botid[k] : "";
    };
    // The picture index also selects the id and the name, which keeps the three together. For
    // picture 4 in slot 1 the id comes from botid[4], then botid[1], then the fallback ending in
    // 1.
    std::string id = botIdAt(p);
    if (id.empty()) id = botIdAt(i);
    if (id.empty()) {
        id = kBotFallbackPrefix + std::to_string(slot);
        engine::LogError("[Bot] No back-end id for local bot " + std::to_string(slot) + "; using " + id);
    }
    gm.opponentsIDs[i] = id;
    gm.opponentsIsBot[i] = true;
    gm.opponentsNames[i] = p < gm.botsName.size() && gm.botsName[p] ? *gm.botsName[p] : std::string("Bot");
    PanelPlayerJoined(slot, id);
    GetProPic(slot, id);
}

}  // namespace orvistar
