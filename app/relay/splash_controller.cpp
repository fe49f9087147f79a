/*
 * Runs the splash on two independent tracks: a coroutine that fetches the bot list and then a
 * picture per usable bot, and a chain of timed calls that picks the next scene. Neither track
 * waits for the other, so the scene can change before the roster is in. Results go to the shared
 * GameManager and PlayFabManager, where index i stands for the same bot in the per-bot lists and
 * in the avatar sprites.
 */
#include "app/relay/splash_controller.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/api_request.h"
#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"

namespace orvistar {

using engine::Prefs;

void SplashController::LoadAuthScreen() { engine::SceneManager::LoadScene("Authentication"); }
void SplashController::LoadHomeScreen() { engine::SceneManager::LoadScene("Home"); }
void SplashController::LoadIntro() {
    if (sliderScreen) sliderScreen->SetActive(true);
}

void SplashController::Start() {
    StartCoroutine(LoadBots());
    Invoke("AutoLoginCheck", 1, [this] { AutoLoginCheck(); });
}

void SplashController::Update() {
    if (progressBar) progressBar->SetBarValue(static_cast<float>(a));
    // Counts frames, not loaded data, so the bar's speed follows the frame rate.
    a += 1;
}

engine::Routine SplashController::LoadBots() {
    auto request = engine::http::Request::PostForm(api::Url(BotsPath));
    engine::http::Response reply = co_await engine::http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        engine::LogError(reply.error);
        co_return;
    }
    auto parsed = engine::json::Parse(reply.body);
    const auto& bots = parsed.value["bots"];
    // An absent or null "bots" is let through; another type that is not a list counts as
    // unreadable.
    if (!parsed.ok || (bots.Exists() && !bots.IsArray() && !bots.IsNull())) {
        engine::LogError("Bot list unreadable; keeping the earlier roster: " +
                         (parsed.ok ? std::string("\"bots\" is not a list") : parsed.error));
        co_return;
    }
    // Looked up before anything is written, so without a relay client the names and ids stay as
    // they were too.
    auto* relay = engine::FindObjectOfType<PlayFabManager>();
    if (!relay) {
        engine::LogError("StaticGameVariablesController not found on StaticGameVariablesContainer.");
        co_return;
    }

    const size_t n = bots.size();
    auto& game = GameManager::Instance();
    game.botsName.assign(n, std::nullopt);
    game.botsImage.assign(n, std::nullopt);
    game.botid.assign(n, std::nullopt);
    // Every slot starts as the default opponent picture (the scene's element 0).
    const auto fallback = relay->avatarSprites.empty() ? nullptr : relay->avatarSprites.front();
    // With n = 5 this makes five copies of the default. With n = 0 and a default present, max(0,
    // 1) keeps one element, so the default picture survives an empty list. The size must be set
    // before the downloads start, because DownloadPicture drops an index beyond it.
    relay->avatarSprites.assign(std::max<size_t>(n, fallback ? 1 : 0), fallback);

    for (size_t i = 0; i < n; ++i) {
        const auto& bot = bots[i];
        const auto& name = bot["username"];
        const auto& photo = bot["photo"];
        engine::Log("Get Bot " + name.AsString());
        if (name.IsAbsent() || name.IsNull() || photo.IsAbsent() || photo.IsNull()) {
            engine::LogWarning("Bot at index " + std::to_string(i) + " is missing username or photo.");
            game.botsName[i] = "";
            game.botsImage[i] = "";
            continue;
        }
        game.botsName[i] = name.AsString();
        game.botid[i] = bot["playerid"].AsString();
        StartCoroutine(DownloadPicture(i, photo.AsString()));
    }
}

engine::Routine SplashController::DownloadPicture(size_t index, std::string address) {
    engine::http::Response reply = co_await engine::http::Send(engine::http::Request::Get(address));
    std::shared_ptr<engine::Texture> texture;
    if (!api::Succeeded(reply)) {
        engine::LogError("Network error: " + reply.error);
    } else {
        std::string error;
        texture = engine::DecodeImage(reply.body, &error);
        if (!texture) engine::LogError("Failed to download texture.");
    }
    if (!texture) {
        engine::LogWarning("Failed to load image for bot at index " + std::to_string(index) + ".");
        co_return;
    }
    // Looked up again because the relay client seen by LoadBots may be gone once the download
    // ends; the index is checked because the list may have been resized meanwhile.
    auto* relay = PlayFabManager::Instance();
    if (!relay) relay = engine::FindObjectOfType<PlayFabManager>();
    if (relay && index < relay->avatarSprites.size())
        relay->avatarSprites[index] = engine::Sprite::FromTexture(std::move(texture), {0, 0});
}

void SplashController::AutoLoginCheck() {
    // Both a stored player id and the exact value "yes" are needed. Otherwise sign-in loads about
    // three seconds after Start: one second before this check and two more here.
    if (Prefs::GetString("PID", "").empty() || Prefs::GetString(AutoLoginKey, "") != "yes") {
        Invoke("LoadAuthScreen", 2, [this] { LoadAuthScreen(); });
        return;
    }
    Prefs::SetString("N", Prefs::GetString("g_name", ""));
    if (auto relay = GameManager::Instance().playfabManager)
        relay->SetPlayFabId(Prefs::GetString("PID", ""));
    else
        engine::LogWarning("No relay client for the auto-login; its player id is applied when it starts.");
    Invoke("Lobby", 1, [this] { Lobby(); });
}

void SplashController::Lobby() {
    engine::Log("yesaa");
    if (signalForAppVersion == 1) {
        Prefs::SetString("login", "YES");
        engine::SceneManager::LoadScene(2);
    } else if (signalForAppVersion == 0 && recursionCheck < MaxHomeLoads) {
        ++recursionCheck;
        Invoke("LoadHomeScreen", 0.5, [this] { LoadHomeScreen(); });
    }
}

}  // namespace orvistar
