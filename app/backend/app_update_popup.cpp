/*
 * Fetches the server's app version, compares it with the build's and shows a popup when the
 * server's is higher. The controller starts the routine on its own object, which survives scene
 * loads. A failed request, an unreadable reply or an unusable version ends the check with a log
 * entry and no popup.
 */
#include "app/backend/app_update_popup.h"

#include <string>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/app_version.h"
#include "app/backend/splash_update_gate.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "platform/url_opener.h"

namespace orvistar {

engine::Routine AppUpdatePopup::CheckVersion() {
    // The popup can be destroyed while the request is out, so after the wait it is reached only
    // through this Ref, tested below.
    engine::Ref<AppUpdatePopup> self(this);
    engine::http::Response reply =
        co_await engine::http::Send(engine::http::Request::Get(api::Url(SplashUpdateGate::VersionPath)));
    engine::Log(reply.body);
    if (!api::Succeeded(reply)) {
        engine::LogError(reply.error);
        co_return;
    }
    auto parsed = engine::json::Parse(reply.body);
    if (!parsed.ok) {
        engine::LogWarning("[update] version check failed safely: " + parsed.error);
        co_return;
    }
    const auto& config = parsed.value["gameconfig"];
    const auto& serverValue = config["app_version"];
    const std::string server = serverValue.IsString() || serverValue.IsNumber() ? serverValue.AsString() : "";
    const std::string local(AppVersion::BuildVersionName);
    // Compared part by part, so "1.10" is newer than "1.9" and "1.0.2" can be read.
    const auto order = server.empty() ? std::nullopt : AppVersion::Compare(server, local);
    // Stays false when either version cannot be read. Server "1.2.0" against local "1.1.9"
    // compares as 1 and sets it.
    bool update = false;
    if (order) {
        update = *order > 0;
        engine::Log("[update] server=" + server + " local=" + local + " update=" + engine::TrueFalse(update));
    } else {
        engine::Log("[update] no usable version (server='" + server + "' local='" + local + "'); dismissing.");
    }
    if (!update || !self) co_return;

    const std::string link = config["website_url"].IsString() ? config["website_url"].AsString() : "";
    self->gameObject()->SetActive(true);
    // Without a link the popup still appears, but its button gets no action. The listener copies
    // the link because the parsed reply ends with this routine.
    if (self->button && !link.empty())
        self->button->onClick.AddListener([link] { platform::CurrentUrlOpener().Open(link); });
}

void StaticGameVariablesController::Start() {
    engine::DontDestroyOnLoad(gameObject());
    if (appUpdatePopup) StartCoroutine(appUpdatePopup->CheckVersion());
}

}  // namespace orvistar
