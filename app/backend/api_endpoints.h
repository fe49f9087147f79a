#pragma once
// The back-end base address every request is built on, with fail-over to the
// mirrors the back-end publishes at /api/endpoints.
//
// All state is process-wide (kept in the current Runtime). The holder lives
// on the persistent object "ApiEndpoints", created by the start-up hook
// before the first scene loads. When it starts it asks the known addresses
// for the mirror list once, and every 60 s it checks that the current address
// still answers, moving to the first mirror that does when it does not.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace orvistar {

class ApiEndpoints : public engine::Component {
public:
    static constexpr std::string_view PrefsCurrent = "API_BASE_URL";
    static constexpr std::string_view PrefsList = "API_BASE_LIST";
    // The seed the cached address and list were learned from; a cache made
    // while the app pointed at another back-end is not used.
    static constexpr std::string_view PrefsSeed = "API_BASE_SEED";
    static constexpr int RequestTimeoutSeconds = 8;
    static constexpr int MirrorProbeTimeoutSeconds = 5;
    static constexpr int ProbeSeconds = 60;
    static constexpr std::string_view EndpointsPath = "/api/endpoints";

    // Raised with the new address after every change of CurrentBaseUrl.
    // An exception thrown by a handler is caught and ignored.
    class ChangedNotification {
    public:
        using Handler = std::function<void(const std::string&)>;
        // A listener for the Runtime's whole life.
        void Add(Handler handler);
        // A listener for the life of the returned subscription.
        engine::Subscription Subscribe(Handler handler);
        size_t size() const { return event_.size(); }

    private:
        friend class ApiEndpoints;
        void Raise(const std::string& url);
        engine::Event<std::string> event_;
    };

    // The default back-end base address (AppSettings::PrimaryUrl).
    static const std::string& PrimaryUrl();
    // The seed addresses, normalised: exactly the primary one.
    static std::vector<std::string> SeedUrls();

    // The start-up hook: creates the persistent holder once and loads the
    // cached address and list.
    static void Bootstrap();
    // The holder; null until Bootstrap has run.
    static ApiEndpoints* Instance();

    // The current base address, always ending with "/".
    static const std::string& CurrentBaseUrl();
    static ChangedNotification& Changed();
    // Known addresses in preference order (normalised, unique, none empty).
    static const std::vector<std::string>& Candidates();

    // Empty for a blank text; otherwise trimmed, every trailing "/" removed
    // and exactly one added.
    static std::string Normalize(std::string_view url);
    // The current address, then the candidates, then the seeds, without
    // repeats.
    static std::vector<std::string> CandidateOrder();
    // Makes the address current (normalised); ignores empty or unchanged ones.
    static void SetCurrent(std::string_view url);
    // Writes the list and the current address to the preferences store.
    static void Save();
    // Applies the cached address and list (done by Bootstrap).
    static void Load();
    // Moves to the next address of the candidate order, without a request.
    // True when the address changed.
    static bool Rotate();
    // The non-empty "url" values of the reply's "endpoints" array, in order.
    static std::vector<std::string> ParseList(std::string_view json);
    // Whether a mirror list served by `servedBy` may hand out `url` (trimmed):
    // only https, or the scheme that served the list, so an https list never
    // re-points the app to plain http; and no blank or control character.
    // Load holds the stored address and list to the same rule, with the seed
    // as the server.
    static bool AcceptableMirror(std::string_view url, std::string_view servedBy);

    // One probe run now (the 60 s schedule calls this).
    void Probe();

    void Awake() override;
    void Start() override;

private:
    static void AddCandidate(std::vector<std::string>& list, std::string_view url);
    engine::Routine RefreshRoutine();
    engine::Routine ProbeRoutine();
};

}  // namespace orvistar
