#include "platform/room_client.h"

#include "engine/core/runtime.h"

namespace orvistar::platform {
namespace {

// Stands in while no room server is installed: every join fails at once.
class UnavailableClient final : public RoomClient {
public:
    explicit UnavailableClient(std::string endpoint) : endpoint_(std::move(endpoint)) {}
    const std::string& Endpoint() const override { return endpoint_; }
    void SetAuthToken(std::string token) override { token_ = std::move(token); }
    const std::string& AuthToken() const override { return token_; }
    engine::Task<RoomPtr> JoinOrCreate(std::string, RoomFields) override { return Fail(); }
    engine::Task<RoomPtr> Reconnect(ReconnectionToken) override { return Fail(); }

private:
    // The exception is set before the task is handed out, so callers get a failed task and not a
    // throw.
    static engine::Task<RoomPtr> Fail() {
        engine::TaskCompletionSource<RoomPtr> tcs;
        tcs.TrySetException(kNoRoomServerMessage);
        return tcs.task();
    }
    std::string endpoint_;
    std::string token_;
};

class UnavailableService final : public RoomService {
public:
    std::shared_ptr<RoomClient> CreateClient(std::string endpoint) override {
        return std::make_shared<UnavailableClient>(std::move(endpoint));
    }
};

struct ServiceSlot {
    std::shared_ptr<RoomService> service;
};

}  // namespace

// Scans in list order, so the first of duplicate keys wins. The pointer refers into the list and
// ends with it.
const RoomValue* FindRoomField(const RoomFields& fields, std::string_view key) {
    for (const auto& [k, v] : fields)
        if (k == key) return &v;
    return nullptr;
}

std::string RoomFieldsToJson(const RoomFields& fields) {
    engine::json::Object out;
    // Named members, not a structured binding: clang 14 cannot capture one.
    for (const auto& field : fields) std::visit([&](const auto& value) { out.Set(field.first, value); }, field.second);
    return out.Dump();
}

RoomService& CurrentRoomService() {
    auto& slot = engine::Runtime::Current().State<ServiceSlot>();
    if (!slot.service) slot.service = std::make_shared<UnavailableService>();
    return *slot.service;
}

void SetRoomService(std::shared_ptr<RoomService> service) {
    engine::Runtime::Current().State<ServiceSlot>().service = std::move(service);
}

std::shared_ptr<RoomClient> CreateRoomClient(std::string endpoint) {
    return CurrentRoomService().CreateClient(std::move(endpoint));
}

}  // namespace orvistar::platform
