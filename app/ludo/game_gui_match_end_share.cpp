// The screenshot share of the match screen.
#include "app/ludo/game_gui_match_end_share.h"

#include <utility>

#include "app/backend/static_strings.h"
#include "app/ludo/game_gui_controller.h"
#include "engine/core/log.h"
#include "engine/frame/frame.h"
#include "platform/share_sheet.h"

namespace orvistar {

// Hands back the share sheet's own answer; a missing or zero-sized capture returns false first, so
// the sheet is not opened without a picture.
bool ScreenShotShare::ShareScreenShot(std::string text) {
    auto picture = engine::ScreenCapture::CaptureScreenshotAsTexture();
    if (!picture || picture->width() <= 0 || picture->height() <= 0) {
        engine::LogWarning("[SHARE] The screen could not be captured; nothing shared.");
        return false;
    }
    platform::ShareContent content;
    content.text = std::move(text);
    // The size checks above have to come before this move, which leaves picture empty.
    content.image = std::move(picture);
    return platform::CurrentShareSheet().Share(content);
}

// The base URL and the package name are joined with nothing between them, so any separator the
// link needs must already end baseURL().
std::string GameGUIController::ShareText() {
    return std::string(StaticStrings::ShareScreenShotText) + " " + StaticStrings::baseURL() +
           std::string(StaticStrings::AndroidPackageName);
}

void GameGUIController::ShareScreenShot() {
    auto* share = ScreenShotController ? ScreenShotController->GetComponent<ScreenShotShare>() : nullptr;
    // Null both when the scene object is unassigned and when it lacks the component.
    if (!share) {
        engine::LogWarning("[SHARE] No share component on ScreenShotController; nothing shared.");
        return;
    }
    share->ShareScreenShot(ShareText());
}

}  // namespace orvistar
