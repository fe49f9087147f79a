// Every reader of a back-end reply on any bytes: the mirror list, the
// content manifest and catalogue, the entry charge, the win status and the
// access token's expiry claim. None may crash, and what they accept must
// hold the promises the callers rely on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/api_endpoints.h"
#include "app/backend/auth_session.h"
#include "app/backend/remote_config.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "engine/core/runtime.h"
#include "platform/content_catalog.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietLog();
    // The token's expiry test reads the runtime's clock. Kept to the end of
    // the process: libFuzzer exits without unwinding, and statics of the
    // runtime may be gone before one of ours.
    static engine::Runtime* runtime =
        new engine::Runtime(engine::RuntimeOptions{.dataDir = std::filesystem::temp_directory_path() / "fuzz-runtime"});
    (void)runtime;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvistar;
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    for (const std::string& url : ApiEndpoints::ParseList(body)) FUZZ_CHECK(!url.empty());

    (void)content::ContentManifestDto::FromJson(body);

    std::vector<platform::HttpContentCatalog::Entry> entries;
    std::string error;
    if (platform::HttpContentCatalog::ParseCatalog(body, entries, error)) {
        for (const auto& e : entries) {
            FUZZ_CHECK(platform::IsSafeContentKey(e.key));
            FUZZ_CHECK(e.size >= 0 && e.size <= platform::HttpContentCatalog::MaxEntryBytes);
            FUZZ_CHECK(e.hash.empty() || e.hash.size() == 64);
        }
    }

    ColyseusNetworkManager::JoinGameResponse join;
    (void)ColyseusNetworkManager::ParseJoinGameResponse(body, join, error);

    const resultapi::WinReply win = resultapi::ReadWinReply(body);
    if (win.totalcoin) FUZZ_CHECK(*win.totalcoin >= 0);

    (void)AuthSession::IsExpired(body, AuthSession::RefreshMarginSeconds);
    return 0;
}
