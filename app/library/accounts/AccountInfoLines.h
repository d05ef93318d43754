#pragma once
// The info lines under an Xtream account's tile: how long the line still runs and how many of
// its connections are in use, as message keys with their named arguments. Days until expiry are
// counted in local calendar days, so a day of 23 or 25 hours around a clock change still counts
// as one.
#include "app/core/DateTime.h"
#include "app/frame/shell/DateSkeleton.h"
#include "app/records/AccountCredentials.h"
#include "app/records/ServerInfo.h"
#include <QVariantMap>
#include <functional>
#include <vector>

namespace brevlin {

struct AccountInfoLine {
    QString key;
    QVariantMap args;
    bool error = false;
    bool operator==(const AccountInfoLine &) const = default;
};

// Whole local calendar days from the date of `now` to the date of `then` (negative when earlier).
int64_t calendarDaysBetween(const DateTime &now, const DateTime &then);

// `formatDate` writes a local date for the reader ("yMMMd" in the current language).
std::vector<AccountInfoLine> accountInfoLines(const ServerInfo &info, const DateTime &now,
                                              const std::function<QString(const DateTime &)> &formatDate);

// The server-information line of an account's credentials, as a message key with its named
// arguments: the kind of source, and the username (Xtream) or the MAC address (portal).
AccountInfoLine accountInfoLine(const AccountCredentials &credentials);


}  // namespace brevlin
