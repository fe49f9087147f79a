/*
 * Forwards the address getters to ApiEndpoints and AppSettings and keeps the bid values in the
 * current runtime's state.
 */
#include "app/backend/static_strings.h"

#include "app/backend/api_endpoints.h"
#include "app/backend/app_settings.h"
#include "engine/core/runtime.h"

namespace orvistar {
namespace {

struct BidValuesState {
    std::vector<int32_t> values{5, 10, 15, 20};
};

}  // namespace

const std::string& StaticStrings::baseURL() { return ApiEndpoints::CurrentBaseUrl(); }

const std::string& StaticStrings::ShareApkLink() { return AppSettings::ShareApkLink(); }

// Hands out the stored list itself, so a caller's change is what later callers read.
std::vector<int32_t>& StaticStrings::bidValues() { return engine::Runtime::Current().State<BidValuesState>().values; }

const std::string& StaticStrings::paymentURl() { return AppSettings::PaymentUrl(); }

}  // namespace orvistar
