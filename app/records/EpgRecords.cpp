/*
 * Builds one-line readable forms of guide records, with the word null standing for an absent title
 * or time.
 */
#include "app/records/EpgRecords.h"

namespace brevlin {

namespace {
QString orNull(const std::optional<QString> &s) { return s.value_or(QStringLiteral("null")); }
QString orNull(const std::optional<DateTime> &t) { return t ? t->toIso() : QStringLiteral("null"); }
}  // namespace

QString EpgProgram::textForm() const {
    // All three markers are filled in one call, so a "%2" inside a title stays as it is.
    return QStringLiteral("EpgProgram(title: %1, startTime: %2, endTime: %3)")
        .arg(orNull(title), orNull(startTime), orNull(endTime));
}

QString EpgData::textForm() const {
    return QStringLiteral("EpgData(channelId: %1, channelName: %2, hasEpgData: %3, programs: %4)")
        .arg(channelId, channelName, hasEpgData ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(programs.size());
}

}  // namespace brevlin
