#include "app/roomserver/ludo_messages.h"

#include <cstddef>

namespace orvistar::colyseus {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

ClientMessage Bare(std::string_view type) { return ClientMessage{std::string(type), std::nullopt}; }

}  // namespace

FinishReason ParseFinishReason(std::string_view reason) {
    if (EqualsIgnoreCase(reason, kReasonInactive)) return FinishReason::Inactive;
    if (EqualsIgnoreCase(reason, kReasonAbandoned)) return FinishReason::Abandoned;
    if (EqualsIgnoreCase(reason, kReasonQuit)) return FinishReason::Quit;
    return FinishReason::Normal;
}

std::string ClientMessage::PayloadJson() const { return payload ? EncodeFields(*payload) : std::string(); }

ClientMessage RollMessage() { return Bare(kRollType); }

ClientMessage MoveMessage(int pawn) {
    return ClientMessage{std::string(kMoveType), FieldList{{"pawn", static_cast<std::int32_t>(pawn)}}};
}

ClientMessage TicketMessage(std::string_view matchTicket) {
    return ClientMessage{std::string(kTicketType), FieldList{{"jwt", std::string(matchTicket)}}};
}

ClientMessage QuitMessage() { return Bare(kQuitType); }

ClientMessage ForceBotMatchMessage() { return Bare(kForceBotMatchType); }

}  // namespace orvistar::colyseus
