#pragma once
// The app's colours, one name each, shared by every scene and window
// builder. Screens that share a role share the colour: a new screen picks
// from here before it adds one.
#include <array>

#include "engine/core/math.h"

namespace orvistar::palette {

using engine::Color;

// ---- the lobby and match scenes (navy) ----
constexpr Color kBackground = Color::Rgb(18, 32, 64);
constexpr Color kHeader = Color::Rgb(10, 20, 44);
constexpr Color kCard = Color::Rgb(36, 60, 120);
constexpr Color kRow = Color::Rgb(44, 70, 132);  // a list's rows, on a card or window
constexpr Color kWindow = Color::Rgb(28, 44, 84);
constexpr Color kAction = Color::Rgb(52, 92, 180);  // tabs and plain buttons
constexpr Color kConfirm = Color::Rgb(38, 150, 80);
constexpr Color kAlert = Color::Rgb(200, 40, 40);
constexpr Color kGold = Color::Rgb(255, 204, 0);
constexpr Color kShade{0, 0, 0, 0.6f};  // behind a window
constexpr Color kMuted = Color::Rgb(170, 186, 220);  // secondary text: hints, dates, captions
constexpr Color kError = Color::Rgb(255, 120, 110);  // a form's or a window's error line

// ---- form fields ----
constexpr Color kField = Color::Rgb(245, 247, 250);
constexpr Color kInk = Color::Rgb(33, 37, 48);
constexpr Color kHint = Color::Rgb(140, 146, 160);

// The board's quarters and the seats that sit by them, by screen position:
// 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
constexpr std::array<Color, 4> kSeatColour = {
    Color::Rgb(36, 112, 230),
    Color::Rgb(226, 48, 48),
    Color::Rgb(38, 168, 72),
    Color::Rgb(250, 200, 20),
};

// ---- the match result windows (green and gold) ----
constexpr Color kResultGold{0.96f, 0.78f, 0.28f, 1};  // titles, values, button captions
constexpr Color kResultGoldLine{0.831f, 0.686f, 0.216f, 0.95f};
constexpr Color kResultGoldEdge{0.831f, 0.686f, 0.216f, 1};
constexpr Color kResultExitFill{0.16f, 0.48f, 0.26f, 0.95f};
constexpr Color kResultDarkFill{0.06f, 0.2f, 0.11f, 0.92f};  // the second button

}  // namespace orvistar::palette
