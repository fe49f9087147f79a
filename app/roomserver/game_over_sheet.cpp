#include "app/roomserver/game_over_sheet.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/ludo/game_gui_controller.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"

namespace orvistar {

namespace {

using engine::Color;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

constexpr Color kBlurTint{0.06f, 0.16f, 0.09f, 0.55f};
constexpr Color kOverlay{0, 0, 0, 0.18f};
constexpr Color kGoldLine = palette::kResultGoldLine;
constexpr Color kGoldEdge = palette::kResultGoldEdge;
constexpr Color kPanelTop{0.07f, 0.24f, 0.13f, 0.84f};
constexpr Color kPanelBottom{0.02f, 0.09f, 0.05f, 0.88f};
constexpr Color kPlayAgainFill = palette::kResultDarkFill;
constexpr Color kExitFill = palette::kResultExitFill;
constexpr Color kLabel = palette::kResultGold;
constexpr Color kSubtitle{1, 1, 1, 0.94f};
constexpr const char* kBuiltInFont = "LegacyRuntime.ttf";

// To the nearest integer, halves to even.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

enum class SpriteKind : std::uint64_t { Rounded = 1, RoundedGradient = 2, Radial = 3 };

std::uint64_t CacheKey(SpriteKind kind, int a, int b, int c) {
    auto part = [](int v) { return static_cast<std::uint64_t>(std::clamp(v, 0, (1 << 20) - 1)); };
    return (static_cast<std::uint64_t>(kind) << 60) | (part(a) << 40) | (part(b) << 20) | part(c);
}

std::shared_ptr<engine::Texture> NewTexture(int w, int h, const char* name) {
    auto texture = std::make_shared<engine::Texture>(w, h);
    texture->filterMode = engine::FilterMode::Bilinear;
    texture->name = name;
    return texture;
}

// Texture pixels are stored top row first; the rules count rows from the bottom.
void SetPixelFromBottom(engine::Texture& t, int x, int y, int r, int g, int b, int a) {
    t.SetPixel(x, t.height() - 1 - y,
               static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
                   (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24));
}

int Channel(float v) { return std::clamp(RoundEven(255.0 * v), 0, 255); }

// ---- the app's trophy picture, drawn once ----

// Inside test of the trophy outline in a 462 x 358 picture, y up.
int TrophyPart(double x, double y) {
    const double cx = 231;
    // cup: lower half of an ellipse under a straight rim
    if (y <= 340 && y >= 150) {
        double dy = (340 - y) / 190.0;
        double half = 112 * std::sqrt(std::max(0.0, 1 - dy * dy));
        if (std::abs(x - cx) <= half) return 1;
    }
    // rim
    if (y > 326 && y <= 348 && std::abs(x - cx) <= 126) return 2;
    // handles: half rings beside the cup
    for (double side : {-1.0, 1.0}) {
        double hx = cx + side * 112, hy = 270;
        double d = std::hypot(x - hx, y - hy);
        if (d >= 34 && d <= 52 && side * (x - hx) >= 0) return 1;
    }
    // stem and knot
    if (y >= 96 && y < 160 && std::abs(x - cx) <= 18) return 1;
    if (y >= 118 && y < 138 && std::abs(x - cx) <= 34) return 2;
    // plinth and base
    if (y >= 64 && y < 96 && std::abs(x - cx) <= 70) return 3;
    if (y >= 22 && y < 64 && std::abs(x - cx) <= 110) return 3;
    return 0;
}

std::shared_ptr<engine::Sprite> BuiltInTrophy() {
    constexpr int W = 462, H = 358, S = 3;
    auto texture = NewTexture(W, H, "image 407");
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            float r = 0, g = 0, b = 0;
            int hits = 0;
            for (int sy = 0; sy < S; ++sy) {
                for (int sx = 0; sx < S; ++sx) {
                    double px = x + (sx + 0.5) / S, py = y + (sy + 0.5) / S;
                    int part = TrophyPart(px, py);
                    if (!part) continue;
                    ++hits;
                    double u = py / H;  // 0 bottom, 1 top
                    // gold that brightens upwards, a shine stripe on the cup's left side
                    Color c = part == 3 ? Color{0.45f, 0.29f, 0.1f, 1}
                                        : Color::Lerp({0.78f, 0.55f, 0.12f, 1}, {1.0f, 0.87f, 0.4f, 1},
                                                      static_cast<float>(u));
                    if (part == 2) c = {1.0f, 0.9f, 0.5f, 1};
                    if (part == 1 && px > 165 && px < 185 && py > 200 && py < 320) c = {1, 0.96f, 0.78f, 1};
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            if (!hits) continue;
            float n = static_cast<float>(hits);
            SetPixelFromBottom(*texture, x, y, Channel(r / n), Channel(g / n), Channel(b / n), Channel(n / (S * S)));
        }
    }
    auto sprite = engine::Sprite::FromTexture(texture);
    sprite->name = "image 407";
    return sprite;
}

struct SheetState {
    engine::Ref<GameOverSheet> current;
    std::map<std::uint64_t, std::shared_ptr<engine::Sprite>> cache;
    bool loadersSet = false;
    GameOverSheet::SpriteLoader sprites;
    GameOverSheet::TextureLoader textures;
    GameOverSheet::ScreenCaptureSource capture;
    std::shared_ptr<engine::Sprite> builtInTrophy;
};

SheetState& State() { return engine::Runtime::Current().State<SheetState>(); }

using kit::Stretch;

void PlaceTop(RectTransform* rt, float width, float height, float y) {
    rt->SetAnchors({0.5f, 1}, {0.5f, 1});
    rt->SetPivot({0.5f, 1});
    rt->SetSizeDelta({width, height});
    rt->SetAnchoredPosition({0, y});
}

engine::Image* NewImage(GameObject* parent, std::string name, Color color, bool catchesTouches) {
    GameObject* go = engine::CreateUiObject(std::move(name), parent);
    auto* image = go->AddComponent<engine::Image>();
    image->color = color;
    image->raycastTarget = catchesTouches;
    return image;
}

}  // namespace

// ---- reasons ----

bool GameOverSheet::IsFaultReason(std::string_view reason) {
    const std::string r = engine::ToLower(reason);
    return r == "inactive" || r == "abandoned" || r == "quit";
}

std::string GameOverSheet::SubtitleFor(std::string_view reason) {
    const std::string r = engine::ToLower(reason);
    if (r == "inactive") return "You were inactive for too long.\nCheck the leaderboard to see how you did!";
    if (r == "abandoned") return "Your connection dropped for too long.\nCheck the leaderboard to see how you did!";
    if (r == "quit") return "You left the match.\nCheck the leaderboard to see how you did!";
    return "Thanks for playing \xE2\x80\x94\ncheck the leaderboard to see how you did!";
}

std::string GameOverSheet::ReasonForPlayer(std::string_view reason, const colyseus::LudoState* state, int mySeat,
                                           bool quitHere) {
    const std::string r = engine::ToLower(reason);
    if (!IsFaultReason(r)) return "";
    if (r == "quit" && quitHere) return r;
    if (!state || mySeat < 0 || mySeat >= static_cast<int>(state->seats.size())) return "";
    return state->seats[mySeat].eliminated ? r : "";
}

// ---- sprites ----

std::map<std::uint64_t, std::shared_ptr<engine::Sprite>>& GameOverSheet::spriteCache() { return State().cache; }

float GameOverSheet::RoundedAlpha(int x, int y, int w, int h, int r) {
    return engine::procedural::GridRoundedCoverage(x, y, w, h, r);
}

namespace {

std::shared_ptr<engine::Texture> Named(std::shared_ptr<engine::Texture> texture, const char* name) {
    texture->filterMode = engine::FilterMode::Bilinear;
    texture->name = name;
    return texture;
}

}  // namespace

std::shared_ptr<engine::Sprite> GameOverSheet::RoundedSprite(int size, int r) {
    auto& cache = spriteCache();
    const auto key = CacheKey(SpriteKind::Rounded, size, size, r);
    if (auto it = cache.find(key); it != cache.end() && it->second) return it->second;
    size = std::max(1, size);
    auto texture = Named(engine::procedural::GridRoundedGradient(size, size, r, Color::white(), Color::white()),
                         "GameOverSheet.Rounded");
    // Nine-slice border r, but always leaving a centre to stretch: with r at
    // half the size the renderer would have no middle rows or columns to draw
    // the fill and the edges from.
    const float border = static_cast<float>(std::max(0, std::min(r, (size - 1) / 2)));
    auto sprite = engine::Sprite::FromTexture(texture, {0.5f, 0.5f}, 100, {border, border, border, border});
    cache[key] = sprite;
    return sprite;
}

std::shared_ptr<engine::Sprite> GameOverSheet::RoundedGradientSprite(int w, int h, int r, Color top, Color bottom) {
    auto& cache = spriteCache();
    const auto key = CacheKey(SpriteKind::RoundedGradient, w, h, r);
    if (auto it = cache.find(key); it != cache.end() && it->second) return it->second;
    auto sprite = engine::Sprite::FromTexture(
        Named(engine::procedural::GridRoundedGradient(w, h, r, top, bottom), "GameOverSheet.RoundedGradient"));
    cache[key] = sprite;
    return sprite;
}

std::shared_ptr<engine::Sprite> GameOverSheet::RadialSprite(int size) {
    auto& cache = spriteCache();
    const auto key = CacheKey(SpriteKind::Radial, size, size, 0);
    if (auto it = cache.find(key); it != cache.end() && it->second) return it->second;
    const Color glow{120 / 255.0f, 96 / 255.0f, 32 / 255.0f, 0.5f};
    auto sprite =
        engine::Sprite::FromTexture(Named(engine::procedural::GridRadialGlow(size, glow), "GameOverSheet.Radial"));
    cache[key] = sprite;
    return sprite;
}

// ---- resources and capture ----

void GameOverSheet::SetResourceLoaders(SpriteLoader sprites, TextureLoader textures) {
    auto& st = State();
    st.loadersSet = true;
    st.sprites = std::move(sprites);
    st.textures = std::move(textures);
}

std::shared_ptr<engine::Sprite> GameOverSheet::LoadTrophy() {
    auto& st = State();
    if (!st.loadersSet) {
        if (!st.builtInTrophy) st.builtInTrophy = BuiltInTrophy();
        return st.builtInTrophy;
    }
    if (st.sprites)
        if (auto sprite = st.sprites(TrophyResource)) return sprite;
    if (st.textures) {
        if (auto texture = st.textures(TrophyResource)) {
            texture->filterMode = engine::FilterMode::Bilinear;
            return engine::Sprite::FromTexture(texture, {0.5f, 0.5f}, 100);
        }
    }
    engine::LogWarning("[GAMEOVER] trophy not found at Resources/image 407 (expected Assets/Resources/image 407.png)");
    return nullptr;
}

void GameOverSheet::SetScreenCaptureSource(ScreenCaptureSource source) { State().capture = std::move(source); }

Vector2 GameOverSheet::BackdropSize(int width, int height) {
    return {static_cast<float>(std::max(8, width / 14)), static_cast<float>(std::max(8, height / 14))};
}

engine::Canvas* GameOverSheet::ResolveCanvas() {
    if (auto* gui = engine::FindObjectOfType<GameGUIController>())
        if (auto* canvas = gui->GetComponentInParent<engine::Canvas>()) return canvas;
    for (GameObject* root : engine::SceneManager::GetActiveScene().GetRootGameObjects())
        if (auto* canvas = root->GetComponentInChildren<engine::Canvas>()) return canvas;
    return engine::FindObjectOfType<engine::Canvas>();
}

// ---- the sheet ----

GameOverSheet* GameOverSheet::current() { return State().current.get(); }

GameOverSheet* GameOverSheet::Show(std::string title, std::string subtitle, std::function<void()> playAgain,
                                   std::function<void()> exit) {
    if (auto* shown = current()) return shown;
    engine::Canvas* canvas = ResolveCanvas();
    if (!canvas) {
        engine::LogError("[GAMEOVER] no Canvas in the scene; cannot show the sheet.");
        return nullptr;
    }
    GameObject* root = engine::CreateUiObject("GameOverSheet", canvas->gameObject());
    root->transform()->SetAsLastSibling();
    auto* sheet = root->AddComponent<GameOverSheet>();
    sheet->Build(canvas, title, subtitle, std::move(playAgain), std::move(exit));
    State().current = sheet;
    return sheet;
}

void GameOverSheet::OnDestroy() {
    auto& st = State();
    if (st.current.get() == this) st.current.reset();
}

engine::Text* GameOverSheet::NewText(GameObject* parent, std::string name, std::string text, float size, bool bold,
                                     Color color) const {
    GameObject* go = engine::CreateUiObject(std::move(name), parent);
    auto* t = go->AddComponent<engine::Text>();
    t->SetFont(font);
    t->SetFontSize(RoundEven(scale * size));
    t->SetFontStyle(bold ? engine::FontStyle::Bold : engine::FontStyle::Normal);
    t->color = color;
    t->SetAlignment(engine::TextAnchor::MiddleCenter);
    t->SetWordWrap(true);
    t->SetVerticalOverflow(engine::VerticalWrapMode::Truncate);
    t->raycastTarget = false;
    t->SetText(std::move(text));
    return t;
}

engine::Button* GameOverSheet::NewButton(GameObject* parent, std::string name, std::string label, float xMin,
                                         float xMax, Color fill, bool goldOutline) {
    GameObject* go = engine::CreateUiObject(std::move(name), parent);
    auto* rt = engine::GetRectTransform(go);
    rt->SetAnchors({xMin, 0}, {xMax, 0});
    rt->SetPivot({0.5f, 0});
    rt->SetOffsetMin({0, 40 * scale});
    rt->SetOffsetMax({0, 168 * scale});
    auto rounded = RoundedSprite(64, 32);
    if (goldOutline) {
        auto* edge = NewImage(go, "Edge", kGoldEdge, false);
        Stretch(edge->gameObject());
        edge->SetSprite(rounded);
        edge->type = engine::Image::Type::Sliced;
    }
    auto* fillImage = NewImage(go, "Fill", fill, true);
    Stretch(fillImage->gameObject(), goldOutline ? 4 * scale : 0);
    fillImage->SetSprite(rounded);
    fillImage->type = engine::Image::Type::Sliced;
    auto* button = go->AddComponent<engine::Button>();
    button->SetTargetGraphic(fillImage);
    button->transition = engine::Selectable::Transition::ColorTint;
    button->colors.normalColor = Color::white();
    button->colors.highlightedColor = Color{0.94f, 0.94f, 0.94f, 1};
    button->colors.pressedColor = Color{0.82f, 0.82f, 0.82f, 1};
    auto* text = NewText(go, "Label", std::move(label), 36, true, kLabel);
    Stretch(text->gameObject());
    return button;
}

namespace {

// The font of the match screen's result rows, so the sheet reads like them.
std::string SheetFont() {
    if (auto* gui = engine::FindObjectOfType<GameGUIController>())
        for (const auto& label : gui->playersname)
            if (label && !label->font().empty()) return label->font();
    return kBuiltInFont;
}

// The canvas's size in its units; the reference size where it has none yet.
Vector2 CanvasSize(engine::Canvas* canvas) {
    Vector2 size{1080, 1920};
    if (auto* canvasRect = engine::GetRectTransform(canvas->gameObject())) {
        const engine::Rect r = canvasRect->rect();
        if (r.width > 0) size.x = r.width;
        if (r.height > 0) size.y = r.height;
    }
    return size;
}

}  // namespace

void GameOverSheet::Build(engine::Canvas* canvas, const std::string& title, const std::string& subtitle,
                          std::function<void()> playAgain, std::function<void()> exit) {
    onPlayAgain = std::move(playAgain);
    onExit = std::move(exit);
    font = SheetFont();

    const Vector2 canvasSize = CanvasSize(canvas);
    const float W = canvasSize.x, H = canvasSize.y;
    sheetWidth = W;
    scale = std::max(0.6f, W / 1080.0f);
    sheetHeight = 0.44f * H;

    GameObject* root = gameObject();
    Stretch(root);
    BuildBackdrop(root);
    GameObject* sheetObject = BuildPanel(root, W);

    const float c = scale * std::clamp(H / 1920.0f, 0.72f, 1.0f);
    const float titleY = -(6 * c + BuildTrophy(sheetObject, c) + 10 * c);
    auto* titleText = NewText(sheetObject, "Title", title, 64, true, Color::white());
    PlaceTop(engine::GetRectTransform(titleText->gameObject()), 920 * scale, 80 * c, titleY);

    auto* sub = NewText(sheetObject, "Subtitle", subtitle, 34, false, kSubtitle);
    PlaceTop(engine::GetRectTransform(sub->gameObject()), 900 * scale, 120 * c, titleY - 88 * c);
    subtitleText = sub;

    playAgainButton = NewButton(sheetObject, "PlayAgain", "PLAY AGAIN", 0.07f, 0.47f, kPlayAgainFill, true);
    exitButton = NewButton(sheetObject, "Exit", "EXIT", 0.53f, 0.93f, kExitFill, false);
    playAgainButton->onClick.AddListener([this] { Clicked(true); }, "OnPlayAgainClicked");
    exitButton->onClick.AddListener([this] { Clicked(false); }, "OnExitClicked");

    auto* canvasGroup = root->AddComponent<engine::CanvasGroup>();
    canvasGroup->alpha = 0;
    canvasGroup->blocksRaycasts = false;
    canvasGroup->interactable = false;
    group = canvasGroup;

    StartCoroutine(CaptureBackdropThenShow());
}

void GameOverSheet::BuildBackdrop(GameObject* root) {
    GameObject* blurObject = engine::CreateUiObject("Blur", root);
    Stretch(blurObject);
    auto* blur = blurObject->AddComponent<engine::RawImage>();
    blur->color = kBlurTint;
    blur->raycastTarget = false;
    blurImage = blur;

    auto* dim = NewImage(root, "Overlay", kOverlay, true);
    Stretch(dim->gameObject());
    overlay = dim;
}

GameObject* GameOverSheet::BuildPanel(GameObject* root, float canvasWidth) {
    GameObject* sheetObject = engine::CreateUiObject("Sheet", root);
    auto* sheetRect = engine::GetRectTransform(sheetObject);
    sheetRect->SetAnchors({0, 0}, {1, 0});
    sheetRect->SetPivot({0.5f, 0});
    sheetRect->SetSizeDelta({0, sheetHeight});
    sheetRect->SetAnchoredPosition({0, -sheetHeight});
    sheet = sheetRect;

    const float W = std::max(1.0f, canvasWidth);
    const int hT = std::max(64, RoundEven(sheetHeight * 512.0 / W));
    const int rT = std::max(2, RoundEven(16384.0 / W));
    auto* panel = NewImage(sheetObject, "Panel", Color::white(), true);
    Stretch(panel->gameObject());
    panel->SetSprite(RoundedGradientSprite(512, hT, rT, kPanelTop, kPanelBottom));
    panel->type = engine::Image::Type::Simple;
    panel->preserveAspect = false;

    auto* glow = NewImage(sheetObject, "Glow", Color::white(), false);
    Stretch(glow->gameObject(), 30 * scale);
    glow->SetSprite(RadialSprite(256));
    glow->type = engine::Image::Type::Simple;

    auto* line = NewImage(sheetObject, "GoldLine", kGoldLine, false);
    auto* lineRect = engine::GetRectTransform(line->gameObject());
    lineRect->SetAnchors({0, 1}, {1, 1});
    lineRect->SetPivot({0.5f, 1});
    lineRect->SetOffsetMin({30 * scale, -4.5f * scale});
    lineRect->SetOffsetMax({-30 * scale, 0});
    return sheetObject;
}

float GameOverSheet::BuildTrophy(GameObject* sheetObject, float c) {
    auto* trophy = NewImage(sheetObject, "Trophy", Color::white(), false);
    auto trophySprite = LoadTrophy();
    float w = 462, h = 358;
    if (trophySprite && trophySprite->rect.width > 1 && trophySprite->rect.height > 1) {
        w = trophySprite->rect.width;
        h = trophySprite->rect.height;
    }
    const float C = 500 * c;
    const float D = C * h / w;
    auto* trophyRect = engine::GetRectTransform(trophy->gameObject());
    trophyRect->SetAnchors({0.5f, 1}, {0.5f, 1});
    trophyRect->SetPivot({0.5f, 1});
    if (trophySprite) {
        trophy->SetSprite(trophySprite);
        trophy->preserveAspect = true;
        trophyRect->SetSizeDelta({C, D});
    } else {
        // Holds the trophy's place; an image without a picture would draw a dot.
        trophy->color = Color::clear();
        trophyRect->SetSizeDelta({1, 1});
    }
    trophyRect->SetAnchoredPosition({0, -6 * c});
    engine::Log("[GAMEOVER] trophy sprite " + std::to_string(static_cast<int>(w)) + "x" +
                std::to_string(static_cast<int>(h)) + " -> " + std::to_string(static_cast<int>(C)) + "x" +
                std::to_string(static_cast<int>(D)));
    return D;
}

void GameOverSheet::Clicked(bool playAgain) {
    if (playAgainButton) playAgainButton->SetInteractable(false);
    if (exitButton) exitButton->SetInteractable(false);
    const auto& action = playAgain ? onPlayAgain : onExit;
    if (action) {
        auto run = action;  // the action may destroy this sheet
        run();
    }
}

engine::Routine GameOverSheet::CaptureBackdropThenShow() {
    co_await engine::NextFrame();
    std::shared_ptr<engine::Texture> capture;
    try {
        const auto& source = State().capture;
        capture = source ? source() : engine::ScreenCapture::CaptureScreenshotAsTexture();
        if (!capture) engine::LogWarning("[GAMEOVER] backdrop capture failed: no frame was captured");
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("[GAMEOVER] backdrop capture failed: ") + e.what());
    }
    if (capture) {
        try {
            const Vector2 size = BackdropSize(capture->width(), capture->height());
            auto small = engine::ResizeTexture(*capture, static_cast<int>(size.x), static_cast<int>(size.y));
            if (!small || small->width() <= 0 || small->height() <= 0) {
                engine::LogWarning("[GAMEOVER] backdrop blur failed: the capture could not be resized");
            } else {
                small->filterMode = engine::FilterMode::Bilinear;
                small->name = "GameOverSheet.Backdrop";
                if (blurImage) blurImage->texture = small;
            }
        } catch (const std::exception& e) {
            engine::LogWarning(std::string("[GAMEOVER] backdrop blur failed: ") + e.what());
        }
        capture.reset();
    }
    if (closing_) co_return;
    if (group) {
        group->alpha = 1;
        group->blocksRaycasts = true;
        group->interactable = true;
    }
    co_await OpenRoutine();
}

engine::Routine GameOverSheet::OpenRoutine() {
    const Color base = overlay ? overlay->color : kOverlay;
    double t = 0;
    while (true) {
        if (t >= OpenSeconds) {
            if (sheet) sheet->SetAnchoredPosition({0, 0});
            if (overlay) overlay->color = Color{base.r, base.g, base.b, kOverlay.a};
            co_return;
        }
        const float k = Clamp01(static_cast<float>(t / OpenSeconds));
        const float e = 1 - (1 - k) * (1 - k) * (1 - k);
        if (sheet) sheet->SetAnchoredPosition({0, -sheetHeight + sheetHeight * e});
        if (overlay) overlay->color = Color{base.r, base.g, base.b, kOverlay.a * e};
        co_await engine::NextFrame();
        t += engine::Time::unscaledDeltaTime();
    }
}

void GameOverSheet::Hide() {
    if (closing_) return;
    closing_ = true;
    auto& st = State();
    if (st.current.get() == this) st.current.reset();
    if (group) group->interactable = false;
    StopAllCoroutines();
    // Without an active canvas there is nothing to animate.
    if (!gameObject()->activeInHierarchy()) {
        engine::Destroy(gameObject());
        return;
    }
    StartCoroutine(CloseRoutine());
}

engine::Routine GameOverSheet::CloseRoutine() {
    const Vector2 from = sheet ? sheet->anchoredPosition() : Vector2{0, -sheetHeight};
    const float fromAlpha = overlay ? overlay->color.a : 0;
    double t = 0;
    while (true) {
        const float k = Clamp01(static_cast<float>(t / CloseSeconds));
        if (sheet) sheet->SetAnchoredPosition(Vector2::Lerp(from, {0, -sheetHeight}, k));
        if (overlay) overlay->color.a = fromAlpha + (0 - fromAlpha) * k;
        if (t >= CloseSeconds) {
            engine::Destroy(gameObject());
            co_return;
        }
        co_await engine::NextFrame();
        t += engine::Time::unscaledDeltaTime();
    }
}

}  // namespace orvistar
