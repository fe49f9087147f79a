/*
 * Builds two splash scenes on one shared page and registers their builders under the scene names.
 * SplashPage lays out the canvas and hands the progress bar back through its reference parameter;
 * each builder then adds the components that use it. The first scene gives bar and version label
 * to a SplashUpdateGate, the second gives the bar to a SplashController and adds a hidden update
 * popup. Both reach the page as the canvas's first child, so nothing may be placed before it.
 */
#include "app/scenes/splash_scene.h"

#include <memory>
#include <string>
#include <utility>

#include "app/backend/app_update_popup.h"
#include "app/backend/firebase_initializer.h"
#include "app/backend/progress_bar.h"
#include "app/backend/splash_update_gate.h"
#include "app/relay/relay_objects.h"
#include "app/relay/splash_controller.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/runtime.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using kit::Box;
using kit::Fill;
using kit::Paint;

namespace {

constexpr float kWidth = kit::kCanvasWidth;
constexpr float kHeight = kit::kCanvasHeight;
constexpr Color kBackground = Color::Rgb(14, 24, 52);
constexpr Color kCaption = Color::Rgb(190, 200, 230);
constexpr Color kGreen = Color::Rgb(60, 200, 90);  // the bar's fill, the download button
// Indexed by the loop in Emblem, row by row from the top left: red, green, yellow, blue.
constexpr Color kSeatColours[] = {Color::Rgb(220, 48, 48), Color::Rgb(40, 170, 70), Color::Rgb(250, 200, 30),
                                  Color::Rgb(40, 110, 220)};

struct SplashArt {
    std::shared_ptr<engine::Sprite> pill =
        engine::procedural::SlicedSprite(engine::procedural::RoundedRect(48, 48, 24), 23);
    std::shared_ptr<engine::Sprite> disc = engine::procedural::SlicedSprite(engine::procedural::Circle(128), 0);
};

// Looks the sprites up in the current Runtime's state, not in a static, so a Runtime must exist
// before a page is built.
SplashArt& Art() { return engine::Runtime::Current().State<SplashArt>(); }

// A centred caption.
Text* Caption(GameObject* go, std::string text, int size, Color colour, bool bold) {
    return kit::Label(go, std::move(text), size, colour, engine::TextAnchor::MiddleCenter, bold);
}

// Four seat colours around a home disc.
void Emblem(GameObject* parent, float x, float y, float size) {
    auto* emblem = Box("Emblem", parent, x, y, size, size);
    // Two cells and a 24-unit gap make up the side: for size 420 a cell is 198, and the second
    // column and row start at 222.
    const float cell = (size - 24) / 2;
    for (int i = 0; i < 4; ++i)
        kit::PaintRounded(
            Box("Seat" + std::to_string(i), emblem, (i % 2) * (cell + 24), (i / 2) * (cell + 24), cell, cell),
            kSeatColours[i]);
    // The disc is added after the seats so that it covers their inner corners; at size 420 it is
    // 151.2 wide and starts at 134.4.
    const float disc = size * 0.36f;
    Paint(Box("Home", emblem, (size - disc) / 2, (size - disc) / 2, disc, disc), Art().disc, Color::white());
}

// The bar in the layout ProgressBar looks for: the background's first
// child's first child is the fill, drawn over the background.
ProgressBar* Bar(GameObject* parent, float x, float y, float w) {
    constexpr float kBarHeight = 44, kInset = 6;
    auto* root = Box("ProgressBar", parent, x, y, w, kBarHeight + 80);
    auto* background = Box("BarBackground", root, 0, 0, w, kBarHeight);
    Paint(background, Art().pill, Color::white());
    // The inset leaves 6 units of background visible around the fill: a bar 800 wide gets a fill
    // area of 788 by 32.
    auto* area = Box("FillArea", background, kInset, kInset, w - 2 * kInset, kBarHeight - 2 * kInset);
    auto* fill = Fill("Fill", area)->AddComponent<Image>();
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Horizontal;
    fill->fillOrigin = static_cast<int>(Image::OriginHorizontal::Left);
    fill->raycastTarget = false;
    // The text hangs on the root, after the background, so it doesn't disturb the first-child path
    // that leads to the fill.
    auto* label = Caption(Box("Text", root, 0, kBarHeight + 16, w, 60), "", 36, Color::white(), false);
    label->SetRichText(false);

    auto* bar = root->AddComponent<ProgressBar>();
    bar->TitleFontSize = 36;
    bar->BarColor = kGreen;
    bar->BarAlertColor = Color::Rgb(235, 70, 60);
    bar->BarBackGroundColor = Color::Rgb(40, 54, 96);
    bar->BarBackGroundSprite = Art().pill;
    return bar;
}

// The page both splashes share: background, emblem, title and the bar.
GameObject* SplashPage(ProgressBar*& bar) {
    auto [canvas, page] = kit::MakePortraitPage(kWidth, kHeight);
    Paint(Fill("Background", page), kBackground);
    Emblem(page, (kWidth - 420) / 2, 420, 420);
    Caption(Box("Title", page, 0, 900, kWidth, 130), "ORVISTAR", 104, palette::kGold, true);
    Caption(Box("Tagline", page, 0, 1030, kWidth, 70), "Ludo  ·  Carrom  ·  Hand Cricket", 40, kCaption, false);
    bar = Bar(page, 140, 1480, kWidth - 280);
    return canvas;
}

// The older update notice: hidden until the check finds a newer version.
AppUpdatePopup* UpdatePopup(GameObject* canvas) {
    // The popup goes on the page, which measures kWidth by kHeight, so the body can be centred
    // with those constants.
    auto* popupObject = Fill("AppUpdatePopup", canvas->GetChild(0));
    Paint(popupObject, palette::kShade, true);
    auto* body = Box("Body", popupObject, (kWidth - 760) / 2, (kHeight - 420) / 2, 760, 420);
    kit::PaintRounded(body, palette::kWindow);
    Caption(Box("Title", body, 20, 40, 720, 80), "Update available", 48, Color::white(), true);
    Caption(Box("Text", body, 20, 130, 720, 100), "A new version of the app is ready to download.", 32, kCaption,
            false);
    auto* download = Box("Download", body, 230, 270, 300, 100);
    kit::PaintRounded(download, kGreen, true);
    Caption(Fill("Label", download), "DOWNLOAD", 36, Color::white(), true);
    auto* popup = popupObject->AddComponent<AppUpdatePopup>();
    popup->button = download->AddComponent<engine::Button>();
    // Hidden as a whole, so shade, body and button appear together once the object is made active.
    popupObject->SetActive(false);
    return popup;
}

}  // namespace

SplashSceneObjects BuildSplashScene() {
    SplashSceneObjects out;
    out.canvas = SplashPage(out.progressBar);
    auto* page = out.canvas->GetChild(0);
    out.version = Caption(Box("Version", page, 0, 1800, kWidth, 60), "Version:", 32, Color::Rgb(150, 160, 190), false);

    out.firebase = engine::GameObject::Create("FirebaseInitializer")->AddComponent<FirebaseInitializer>();
    out.gate = engine::GameObject::Create("SplashUpdateGate")->AddComponent<SplashUpdateGate>();
    // The gate gets its bar and label after AddComponent has returned, so it can't use them in
    // anything that runs during that call.
    out.gate->progressBar = out.progressBar;
    out.gate->version = out.version;
    return out;
}

SplashController* BuildLoginSplashScene() {
    ProgressBar* bar = nullptr;
    auto* canvas = SplashPage(bar);
    auto* splash = engine::GameObject::Create("SplashController")->AddComponent<SplashController>();
    splash->progressBar = bar;
    auto* holder = engine::GameObject::Create("StaticGameVariablesController");
    // The right side of an assignment is evaluated first, so the popup is finished before the
    // component is added to the holder.
    holder->AddComponent<StaticGameVariablesController>()->appUpdatePopup = UpdatePopup(canvas);
    return splash;
}

void RegisterSplashScene(engine::Engine& engine) {
    // The returned struct is dropped: the objects live in the scene, and the gate already holds
    // the pointers it was given.
    engine.RegisterScene(kFirstScene, [] { BuildSplashScene(); });
}

void RegisterLoginSplashScene(engine::Engine& engine) {
    engine.RegisterScene(kLoginSplashScene, [] {
        BuildLoginSplashScene();
        // After a log-out: the relay client the bot roster's pictures go to.
        EnsureRelayClient();
    });
}

}  // namespace orvistar
