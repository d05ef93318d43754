#pragma once
// The closed sets of support tickets: senders (an unknown text reads as the user, so no row can pass
// for the support team), states (unknown: open), kinds (unknown: request), the list filter, and the
// results of opening a ticket and of the new-ticket screen.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class SupportSenderType { user, admin };
BREVLIN_ENUM_NAMES(SupportSenderType, "SupportSenderType", "user", "admin");

enum class SupportTicketStatus { open, closed };
BREVLIN_ENUM_NAMES(SupportTicketStatus, "SupportTicketStatus", "open", "closed");

enum class SupportTicketType { bug, complaint, request, review, thanks };
BREVLIN_ENUM_NAMES(SupportTicketType, "SupportTicketType", "bug", "complaint", "request", "review", "thanks");

enum class SupportTicketsFilter { active, closed, all };
BREVLIN_ENUM_NAMES(SupportTicketsFilter, "SupportTicketsFilter", "active", "closed", "all");

enum class CreateTicketStatus { ok, alreadyOpen };
BREVLIN_ENUM_NAMES(CreateTicketStatus, "CreateTicketStatus", "ok", "alreadyOpen");

enum class CreateSupportTicketStatus { editing, submitting, success, alreadyOpen, error };
BREVLIN_ENUM_NAMES(CreateSupportTicketStatus, "CreateSupportTicketStatus", "editing", "submitting", "success", "alreadyOpen", "error");

}  // namespace brevlin
