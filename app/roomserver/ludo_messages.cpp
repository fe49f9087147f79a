/*
 * Maps reason texts to FinishReason and builds the messages the app sends. Each builder pairs a
 * type with either no payload or a single named field, and the payload becomes JSON only when
 * PayloadJson is called.
 */
#include "app/roomserver/ludo_messages.h"

#include <cstddef>
#include "engine/core/strings.h"

namespace orvistar::colyseus {

namespace {

using engine::EqualsIgnoreCase;

// Leaves the payload unset, which differs from an empty list: PayloadJson then returns "" without
// encoding anything.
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
