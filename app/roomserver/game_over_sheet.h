#pragma once
// The result sheet of a room-server match the player lost through
// inactivity, a connection that stayed down, or quitting: a blurred snapshot
// of the screen, a dim overlay that catches every touch, and a panel that
// slides up from the bottom edge with a trophy, the title, the reason and
// the PLAY AGAIN and EXIT buttons. Built entirely in code with sprites drawn
// at run time. At most one sheet is on screen.
//
//   GameOverSheet::Show("Game Over!", GameOverSheet::SubtitleFor(reason), playAgain, exit);
//
// Hidden -> building (invisible, one frame for the snapshot) -> opening
// (0.32 s) -> shown -> closing (0.2 s, Hide) -> destroyed. Animations run
// on real time, whatever the game's time scale.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/roomserver/ludo_state.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/graphics/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class GameOverSheet : public engine::Component {
public:
    // Resource name of the trophy picture.
    static constexpr std::string_view TrophyResource = "image 407";
    static constexpr float OpenSeconds = 0.32f;
    static constexpr float CloseSeconds = 0.2f;

    // ---- reasons and their texts ----
    // "inactive", "abandoned" or "quit", in any letter case.
    static bool IsFaultReason(std::string_view reason);
    // The subtitle that names a reason; the thank-you text for any other.
    static std::string SubtitleFor(std::string_view reason);
    // The reason as it concerns the local player, lower-cased: a fault reason
    // only when it happened to them (their own seat is out of the match in
    // `state`, or, for "quit", they quit on this device), else "". A finish
    // that another seat's inactivity, drop or quit brought about is then no
    // reason to tell this player they were inactive, dropped or left.
    static std::string ReasonForPlayer(std::string_view reason, const colyseus::LudoState* state, int mySeat,
                                       bool quitHere);

    // ---- the sheet ----
    // The sheet on screen, or null. A sheet that is closing no longer counts.
    static GameOverSheet* current();
    // Builds and shows a sheet on the scene's canvas and returns it. With a
    // sheet on screen, returns that one unchanged (the new texts and
    // actions are ignored). Null, with an error logged, when the scene has
    // no canvas.
    static GameOverSheet* Show(std::string title, std::string subtitle, std::function<void()> playAgain,
                               std::function<void()> exit);
    // Plays the closing animation, then destroys the sheet.
    void Hide();

    engine::Ref<engine::RectTransform> sheet;  // the panel's rectangle
    engine::Ref<engine::CanvasGroup> group;  // over the whole sheet
    engine::Ref<engine::RawImage> blurImage;  // the backdrop
    engine::Ref<engine::Image> overlay;  // the dim layer
    engine::Ref<engine::Text> subtitleText;
    engine::Ref<engine::Button> playAgainButton;
    engine::Ref<engine::Button> exitButton;
    std::function<void()> onPlayAgain;
    std::function<void()> onExit;
    std::string font;
    float sheetHeight = 0;  // canvas units
    float sheetWidth = 0;
    float scale = 1;
    bool closing() const { return closing_; }

    // ---- building blocks ----
    // The canvas above the match controller, else the active scene's first
    // canvas, else any loaded canvas; null when there is none.
    static engine::Canvas* ResolveCanvas();
    // Resource look-ups of the trophy, by name. By default the sprite
    // look-up serves the app's trophy picture and there is no texture
    // look-up; either may be cleared.
    using SpriteLoader = std::function<std::shared_ptr<engine::Sprite>(std::string_view name)>;
    using TextureLoader = std::function<std::shared_ptr<engine::Texture>(std::string_view name)>;
    static void SetResourceLoaders(SpriteLoader sprites, TextureLoader textures);
    // The trophy: the sprite resource, else the texture resource made into a
    // sprite, else null (warning).
    static std::shared_ptr<engine::Sprite> LoadTrophy();
    // The screen capture of the backdrop: the renderer's last frame by
    // default; a null picture counts as a failed capture.
    using ScreenCaptureSource = std::function<std::shared_ptr<engine::Texture>()>;
    static void SetScreenCaptureSource(ScreenCaptureSource source);
    // Size of the shrunk backdrop: a 14th of the capture, at least 8 x 8.
    static engine::Vector2 BackdropSize(int width, int height);

    // Sprites drawn in code and kept for the whole run, by parameters.
    static std::map<std::uint64_t, std::shared_ptr<engine::Sprite>>& spriteCache();
    // Coverage 0..1 of pixel (x, y), row 0 at the bottom, of a w x h rounded
    // rectangle with corner radius r.
    static float RoundedAlpha(int x, int y, int w, int h, int r);
    // White rounded square, nine-slice border r.
    static std::shared_ptr<engine::Sprite> RoundedSprite(int size, int r);
    // Vertical gradient (bottom to top) with rounded corners. The cache key
    // holds the size and radius only: the sheet uses one pair of colours.
    static std::shared_ptr<engine::Sprite> RoundedGradientSprite(int w, int h, int r, engine::Color top,
                                                                 engine::Color bottom);
    // Warm glow fading out from the centre.
    static std::shared_ptr<engine::Sprite> RadialSprite(int size);

    void OnDestroy() override;

private:
    void Build(engine::Canvas* canvas, const std::string& title, const std::string& subtitle,
               std::function<void()> playAgain, std::function<void()> exit);
    // The blurred capture of the screen and the dim over it.
    void BuildBackdrop(engine::GameObject* root);
    // The sheet hidden below the bottom edge, with its panel, glow and gold
    // line; the sheet is returned.
    engine::GameObject* BuildPanel(engine::GameObject* root, float canvasWidth);
    // The trophy at the sheet's top, `c` the vertical scale; its height is returned.
    float BuildTrophy(engine::GameObject* sheetObject, float c);
    engine::Text* NewText(engine::GameObject* parent, std::string name, std::string text, float size, bool bold,
                          engine::Color color) const;
    engine::Button* NewButton(engine::GameObject* parent, std::string name, std::string label, float xMin, float xMax,
                              engine::Color fill, bool goldOutline);
    void Clicked(bool playAgain);
    engine::Routine CaptureBackdropThenShow();
    engine::Routine OpenRoutine();
    engine::Routine CloseRoutine();

    bool closing_ = false;
};

}  // namespace orvistar
