#pragma once
// The older update notice: asks the back-end (at the current base address)
// for the app version and, when it is newer than this build's, shows the
// popup's object with a download button that opens the reply's download
// page in the system browser. Nothing hides it again.
//
// StaticGameVariablesController starts CheckVersion on its own object, so
// the popup's object may stay inactive until an update is found. Main
// thread.
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class AppUpdatePopup : public engine::Component {
public:
    // The download button; may be missing.
    engine::Ref<engine::Button> button;

    // Runs on the caller's object (the routine holds the popup by Ref).
    engine::Routine CheckVersion();
};

// A scene object kept across scene loads that starts the update check.
class StaticGameVariablesController : public engine::Component {
public:
    engine::Ref<AppUpdatePopup> appUpdatePopup;

    void Start() override;
};

}  // namespace orvistar
