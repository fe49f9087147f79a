#pragma once
// The share component of the match screen (on the scene's
// ScreenShotController object): captures the screen and hands the picture
// with a text to the platform share sheet.
#include <string>

#include "engine/core/object.h"

namespace orvistar {

class ScreenShotShare : public engine::Component {
public:
    // False when the capture or the hand-over failed (logged).
    bool ShareScreenShot(std::string text);
};

}  // namespace orvistar
