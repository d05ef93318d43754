#pragma once
// The closed sets of identity and settings: the desktop settings sections (in the order they are
// listed), the password and account-deletion flows, the device-limit verdict, the guest-data
// dialog's answer and TV sign-in. Only the sections' order matters.

#include "app/core/EnumNames.h"
#include "app/records/DeviceAccess.h"

namespace brevlin {

enum class DesktopSettingsSection { account, sources, categories, appearance, support, about };
BREVLIN_ENUM_NAMES(DesktopSettingsSection, "DesktopSettingsSection", "account", "sources", "categories", "appearance", "support", "about");

enum class TvLoginStatus { pending, approved, claimed, denied, expired };
BREVLIN_ENUM_NAMES(TvLoginStatus, "TvLoginStatus", "pending", "approved", "claimed", "denied", "expired");

enum class ChangePasswordStatus { idle, sendingCode, awaitingCode, verifying, success, invalidCode, error };
BREVLIN_ENUM_NAMES(ChangePasswordStatus, "ChangePasswordStatus", "idle", "sendingCode", "awaitingCode", "verifying", "success", "invalidCode", "error");

enum class DeleteAccountStatus { idle, sendingCode, awaitingCode, deleting, success, invalidCode, error };
BREVLIN_ENUM_NAMES(DeleteAccountStatus, "DeleteAccountStatus", "idle", "sendingCode", "awaitingCode", "deleting", "success", "invalidCode", "error");

enum class ForgotPasswordStatus { idle, sendingCode, awaitingCode, verifying, success, invalidCode, error };
BREVLIN_ENUM_NAMES(ForgotPasswordStatus, "ForgotPasswordStatus", "idle", "sendingCode", "awaitingCode", "verifying", "success", "invalidCode", "error");

enum class GuestDataChoice { move, discard, keep };
BREVLIN_ENUM_NAMES(GuestDataChoice, "_GuestDataChoice", "move", "discard", "keep");

enum class ApproveTvLoginStep { entry, scanning, confirming, working, approved, denied, error };
BREVLIN_ENUM_NAMES(ApproveTvLoginStep, "ApproveTvLoginStep", "entry", "scanning", "confirming", "working", "approved", "denied", "error");

}  // namespace brevlin
