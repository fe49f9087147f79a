/*
 * Answers from RemoteConfig at each call, so a changed configuration counts at the next attempt.
 * Block ties the parts together: IsActive decides, Message supplies the text, and the result tells
 * the caller whether to stop, even without a panel.
 */
#include "app/backend/maintenance_gate.h"

#include "app/backend/remote_config.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar::content {

bool MaintenanceGate::IsActive() { return RemoteConfig::Maintenance(); }

std::string MaintenanceGate::Message() {
    const std::string& message = RemoteConfig::Message();
    return message.empty() ? std::string(DefaultMessage) : message;
}

bool MaintenanceGate::Block(engine::GameObject* noticePanel) {
    if (!IsActive()) return false;
    const std::string message = Message();
    if (noticePanel) {
        if (auto* text = noticePanel->GetComponentInChildren<engine::Text>(true)) text->SetText(message);
        noticePanel->SetActive(true);
    }
    engine::LogWarning("[MAINTENANCE] matchmaking blocked: " + message);
    return true;
}

}  // namespace orvistar::content
