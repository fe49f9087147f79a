// What the app asks before anyone signs in: the mirror list, the app
// version, the content manifest and the admin game-mode switches.
#include "app/backend/app_version.h"
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// A switch that was never stored counts as on; any stored value other than "1" turns it off.
bool On(Store& store, const char* key) { return store.Setting(key, "1") == "1"; }

}  // namespace

void AddStartupRoutes(Sandbox& s) {
    s.Add("GET", "/api/endpoints", [](Call& call) {
        // The sandbox names itself as the only mirror. The address is built per request because
        // routes are added in the constructor, before a port is bound.
        call.Reply({{"endpoints", Json::array({Json{{"url", call.sandbox.BaseUrl()}}})}});
    });

    s.Add("GET", "/api/check/app/version", [](Call& call) {
        // The build's own version, so no update is offered.
        const std::string version = call.store.Setting("app_version", orvistar::AppVersion::BuildVersionName);
        // A stored app_version setting replaces the build's version in this reply, while
        // force_update stays false either way.
        call.Reply({{"status", true},
                    {"message", "App version"},
                    {"gameconfig", {{"app_version", version}, {"website_url", call.sandbox.BaseUrl() + "download"}}},
                    {"apk_url", ""},
                    {"force_update", false}});
    });

    s.Add("GET", "/api/content/manifest", [](Call& call) {
        // Settings are read on each request, so a changed content version or maintenance switch
        // shows in the next reply without a restart.
        const std::string version = call.store.Setting("content_version", "1");
        Json config = {{"turnSeconds", 15},
                       {"maxSkips", 3},
                       {"matchGraceSeconds", 3},
                       {"botFillSeconds", 15},
                       {"quickMatchSeconds", 300},
                       {"entryFee", 10},
                       {"minClientVersion", "1.0.0"},
                       {"maintenance", call.store.Setting("maintenance", "0") == "1"},
                       {"message", call.store.Setting("maintenance_message", "")}};
        // upToDate compares the versions as text: with "1" stored, a request sending "1" is up to
        // date, while "1.0" or no version is not. hasContent is false and bundles is empty in both
        // cases, so there is nothing to download.
        call.Reply({{"ok", true},
                    {"active", true},
                    {"platform", call.Field("platform")},
                    {"version", version},
                    {"upToDate", call.Field("version") == version},
                    {"activatedAt", "2026-01-01T00:00:00Z"},
                    {"notes", "Sandbox content"},
                    {"catalogUrl", ""},
                    {"catalogHashUrl", ""},
                    {"hasContent", false},
                    {"config", config},
                    {"bundles", Json::array()}});
    });

    s.Add("GET", "/api/game-settings", [](Call& call) {
        Store& st = call.store;
        // Each mode has its own "gm." setting, so one can be switched off without touching the
        // others; on a store without these settings all six are on.
        call.Reply({{"status", true},
                    {"games",
                     {{"ludoClassic", On(st, "gm.ludoClassic")},
                      {"ludoSkill", On(st, "gm.ludoSkill")},
                      {"ludoTimer", On(st, "gm.ludoTimer")},
                      {"carrom", On(st, "gm.carrom")},
                      {"oneVsOne", On(st, "gm.oneVsOne")},
                      {"oneVsThree", On(st, "gm.oneVsThree")}}}});
    });
}

}  // namespace sandbox
