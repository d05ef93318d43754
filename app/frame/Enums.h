/*
 * Declares scoped enums, each followed by a BREVLIN_ENUM_NAMES line that gives the type's text
 * name and the names of its values. The names are separate strings listed in declaration order, so
 * a value that is added, removed or moved needs the same change in the line below it. Several
 * enums share value names but not positions, so convert between them value by value, never by
 * casting the number.
 */
#pragma once
// The program's closed sets of values. Each value's name is what is stored, sent and parsed;
// its text form ("StreamType.movie") serves logging only. Values are declared in the order the
// program depends on. A name that is not a valid C++ identifier (a keyword, or a reserved leading
// underscore) gets a close identifier; its stored name stays as written.

#include "app/core/EnumNames.h"

namespace brevlin {

// The first value is what a value-initialised variable holds, so a Platform{} reads as mobile, not
// as undecided.
enum class Platform { mobile, tv, desktop };
BREVLIN_ENUM_NAMES(Platform, "Platform", "mobile", "tv", "desktop");

enum class InitialDestination { appGate, login, accountManagement, home };
BREVLIN_ENUM_NAMES(InitialDestination, "InitialDestination", "appGate", "login", "accountManagement", "home");

// The plural names here differ from the singular ones of StreamType: "movies" does not match
// "movie", and "channels" has "live" as its nearest counterpart, so the stored names cannot be
// exchanged.
enum class SearchScope { all, movies, series, channels };
BREVLIN_ENUM_NAMES(SearchScope, "SearchScope", "all", "movies", "series", "channels");

// The value category does not say which category is meant; that has to travel beside it.
enum class ContentFilterType { continueWatching, all, favorites, watchLater, category };
BREVLIN_ENUM_NAMES(ContentFilterType, "ContentFilterType", "continueWatching", "all", "favorites", "watchLater", "category");

enum class ContentSortOrder { panel, nameAscending, nameDescending, rating, recentlyAdded };
BREVLIN_ENUM_NAMES(ContentSortOrder, "ContentSortOrder", "panel", "nameAscending", "nameDescending", "rating", "recentlyAdded");

enum class DesktopSettingsSection { account, sources, categories, appearance, support, about };
BREVLIN_ENUM_NAMES(DesktopSettingsSection, "DesktopSettingsSection", "account", "sources", "categories", "appearance", "support", "about");

// Comparison follows declaration order, so prefix < wordStart < inside; moving a value changes the
// result of any sort or comparison on this type.
enum class SearchMatch { prefix, wordStart, inside };
BREVLIN_ENUM_NAMES(SearchMatch, "SearchMatch", "prefix", "wordStart", "inside");

// Four of these names return in PlayerFailureCode three places later: credentialsRejected is 0
// here and 3 there, so a cast would turn it into missingParams. The value unknown has no namesake
// there.
enum class PlaybackFailureClass { credentialsRejected, contentUnavailable, transientNetwork, codecIncompatible, unknown };
BREVLIN_ENUM_NAMES(PlaybackFailureClass, "PlaybackFailureClass", "credentialsRejected", "contentUnavailable", "transientNetwork", "codecIncompatible", "unknown");

enum class NextEpisodeStep { hide, show, keep, advance, startFallback };
BREVLIN_ENUM_NAMES(NextEpisodeStep, "NextEpisodeStep", "hide", "show", "keep", "advance", "startFallback");

// The values started and failed also exist in RemotePlayPhase, but at 3 and 4 instead of 2 and 3,
// so casting started would give waiting.
enum class RemotePlayStatus { pending, received, started, failed, superseded, expired, unknown };
BREVLIN_ENUM_NAMES(RemotePlayStatus, "RemotePlayStatus", "pending", "received", "started", "failed", "superseded", "expired", "unknown");

// Has the same names in the same order as StreamType and CategoryType, yet the three are distinct
// types that do not convert implicitly. A value added to one does not appear in the others.
enum class RemotePlayContentType { movie, series, live };
BREVLIN_ENUM_NAMES(RemotePlayContentType, "RemotePlayContentType", "movie", "series", "live");

enum class PlayOnTvStyle { icon, labelled };
BREVLIN_ENUM_NAMES(PlayOnTvStyle, "PlayOnTvStyle", "icon", "labelled");

enum class SupportSenderType { user, admin };
BREVLIN_ENUM_NAMES(SupportSenderType, "SupportSenderType", "user", "admin");

enum class SupportTicketStatus { open, closed };
BREVLIN_ENUM_NAMES(SupportTicketStatus, "SupportTicketStatus", "open", "closed");

enum class SupportTicketType { bug, complaint, request, review, thanks };
BREVLIN_ENUM_NAMES(SupportTicketType, "SupportTicketType", "bug", "complaint", "request", "review", "thanks");

// The filter says active where SupportTicketStatus says open, and all matches no single status, so
// a filter cannot be applied by comparing names.
enum class SupportTicketsFilter { active, closed, all };
BREVLIN_ENUM_NAMES(SupportTicketsFilter, "SupportTicketsFilter", "active", "closed", "all");

// Shares approved and denied with ApproveTvLoginStep at other positions: 1 and 3 here, 4 and 5
// there.
enum class TvLoginStatus { pending, approved, claimed, denied, expired };
BREVLIN_ENUM_NAMES(TvLoginStatus, "TvLoginStatus", "pending", "approved", "claimed", "denied", "expired");

enum class StreamType { movie, series, live };
BREVLIN_ENUM_NAMES(StreamType, "StreamType", "movie", "series", "live");

enum class CategoryType { movie, series, live };
BREVLIN_ENUM_NAMES(CategoryType, "CategoryType", "movie", "series", "live");

enum class XtreamProbeOutcome { ok, badAuth, unreachable };
BREVLIN_ENUM_NAMES(XtreamProbeOutcome, "XtreamProbeOutcome", "ok", "badAuth", "unreachable");

// AccountSummary starts with xtream, so a summary whose source type was not filled in looks like
// an xtream account.
enum class AccountSourceType { xtream, m3u, stalker };
BREVLIN_ENUM_NAMES(AccountSourceType, "AccountSourceType", "xtream", "m3u", "stalker");

// These names follow neither SearchScope nor StreamType throughout: the channels entry is
// "tvChannels" here, "channels" in the first and "live" in the second.
enum class DesktopTab { movies, series, tvChannels, settings };
BREVLIN_ENUM_NAMES(DesktopTab, "DesktopTab", "movies", "series", "tvChannels", "settings");

enum class PictureInPictureAction { togglePlayback, rewind, forward, pause };
BREVLIN_ENUM_NAMES(PictureInPictureAction, "PictureInPictureAction", "togglePlayback", "rewind", "forward", "pause");

// With none at zero, a value-initialised status means no update, and comparison gives none <
// optional < required.
enum class AppUpdateStatus { none, optional, required };
BREVLIN_ENUM_NAMES(AppUpdateStatus, "AppUpdateStatus", "none", "optional", "required");

// Rises with severity, so critical compares greatest. LineNoticeKind runs the other way, with
// expired as its smallest value.
enum class AnnouncementSeverity { info, warning, critical };
BREVLIN_ENUM_NAMES(AnnouncementSeverity, "AnnouncementSeverity", "info", "warning", "critical");

// Only m3u is also a name in AccountSourceType; manual does not tell which source type an account
// has.
enum class AccountInputMode { manual, m3u };
BREVLIN_ENUM_NAMES(AccountInputMode, "AccountInputMode", "manual", "m3u");

enum class ChangePasswordStatus { idle, sendingCode, awaitingCode, verifying, success, invalidCode, error };
BREVLIN_ENUM_NAMES(ChangePasswordStatus, "ChangePasswordStatus", "idle", "sendingCode", "awaitingCode", "verifying", "success", "invalidCode", "error");

// Matches ChangePasswordStatus and ForgotPasswordStatus except at position 3, where those two have
// verifying and this one deleting.
enum class DeleteAccountStatus { idle, sendingCode, awaitingCode, deleting, success, invalidCode, error };
BREVLIN_ENUM_NAMES(DeleteAccountStatus, "DeleteAccountStatus", "idle", "sendingCode", "awaitingCode", "deleting", "success", "invalidCode", "error");

enum class ForgotPasswordStatus { idle, sendingCode, awaitingCode, verifying, success, invalidCode, error };
BREVLIN_ENUM_NAMES(ForgotPasswordStatus, "ForgotPasswordStatus", "idle", "sendingCode", "awaitingCode", "verifying", "success", "invalidCode", "error");

// Starting with unknown keeps a value-initialised status apart from both verdicts: it is neither
// granted nor blocked.
enum class DeviceAccessStatus { unknown, granted, blocked };
BREVLIN_ENUM_NAMES(DeviceAccessStatus, "DeviceAccessStatus", "unknown", "granted", "blocked");

enum class GuestDataChoice { move, discard, keep };
// The text name keeps its leading underscore, while the C++ type drops it, because an underscore
// followed by a capital letter is reserved in C++. PlayerSetting does the same.
BREVLIN_ENUM_NAMES(GuestDataChoice, "_GuestDataChoice", "move", "discard", "keep");

enum class PlayerFailureCode { missingParams, noAccount, sourceUnavailable, credentialsRejected, contentUnavailable, transientNetwork, codecIncompatible, playbackFailed, streamLost };
BREVLIN_ENUM_NAMES(PlayerFailureCode, "PlayerFailureCode", "missingParams", "noAccount", "sourceUnavailable", "credentialsRejected", "contentUnavailable", "transientNetwork", "codecIncompatible", "playbackFailed", "streamLost");

enum class NextEpisodeStage { hidden, compact, countdown };
BREVLIN_ENUM_NAMES(NextEpisodeStage, "NextEpisodeStage", "hidden", "compact", "countdown");

enum class PlayerSetting { speed, sleepTimer, subtitleSize, subtitleBackground, autoPlayNext, streamInfo };
BREVLIN_ENUM_NAMES(PlayerSetting, "_PlayerSetting", "speed", "sleepTimer", "subtitleSize", "subtitleBackground", "autoPlayNext", "streamInfo");

// Overlaps RemotePlayFailureKind in disabled, noTarget and rateLimited, which are 1, 2 and 4 here
// but 2, 3 and 5 there; casting disabled would give generic.
enum class RemotePlaySendOutcome { sent, disabled, noTarget, invalidAccount, rateLimited, invalid };
BREVLIN_ENUM_NAMES(RemotePlaySendOutcome, "RemotePlaySendOutcome", "sent", "disabled", "noTarget", "invalidAccount", "rateLimited", "invalid");

enum class RemotePlayPhase { idle, sending, waiting, started, failed };
BREVLIN_ENUM_NAMES(RemotePlayPhase, "RemotePlayPhase", "idle", "sending", "waiting", "started", "failed");

// The value none is zero, so a value-initialised kind means no failure; generic is a failure and
// must not be used for that.
enum class RemotePlayFailureKind { none, generic, disabled, noTarget, notFound, rateLimited, limitReached, noResponse };
BREVLIN_ENUM_NAMES(RemotePlayFailureKind, "RemotePlayFailureKind", "none", "generic", "disabled", "noTarget", "notFound", "rateLimited", "limitReached", "noResponse");

enum class CreateTicketStatus { ok, alreadyOpen };
BREVLIN_ENUM_NAMES(CreateTicketStatus, "CreateTicketStatus", "ok", "alreadyOpen");

// Shares alreadyOpen with CreateTicketStatus, at 3 here and 1 there, while that enum's ok
// corresponds by name to nothing here.
enum class CreateSupportTicketStatus { editing, submitting, success, alreadyOpen, error };
BREVLIN_ENUM_NAMES(CreateSupportTicketStatus, "CreateSupportTicketStatus", "editing", "submitting", "success", "alreadyOpen", "error");

enum class ApproveTvLoginStep { entry, scanning, confirming, working, approved, denied, error };
BREVLIN_ENUM_NAMES(ApproveTvLoginStep, "ApproveTvLoginStep", "entry", "scanning", "confirming", "working", "approved", "denied", "error");

enum class LineNoticeKind { expired, expiresToday, expiresSoon };
BREVLIN_ENUM_NAMES(LineNoticeKind, "LineNoticeKind", "expired", "expiresToday", "expiresSoon");

// Shares only unavailable with ProtectedStorageErrorKind; that type's other covers any remaining
// error and so does not by itself mean corruptKey.
enum class SecureStorageFailureReason { unavailable, corruptKey };
BREVLIN_ENUM_NAMES(SecureStorageFailureReason, "SecureStorageFailureReason", "unavailable", "corruptKey");

enum class ParsePayloadType { json };
BREVLIN_ENUM_NAMES(ParsePayloadType, "ParsePayloadType", "json");

enum class ParseMode { lenient };
BREVLIN_ENUM_NAMES(ParseMode, "ParseMode", "lenient");

// The keyword auto cannot be an enumerator, hence the capital letter; the name listed below stays
// "auto", so text built from the C++ spelling would not match it.
enum class BackgroundParsingMode { Auto };
BREVLIN_ENUM_NAMES(BackgroundParsingMode, "BackgroundParsingMode", "auto");

}  // namespace brevlin
