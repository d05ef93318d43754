#pragma once
// The small time rules every guide screen shares: which programmes are worth showing, whether one
// is on, how far it has run, and its time range as a row shows it. Pure; any thread.

#include "app/core/DateTime.h"
#include "app/records/EpgRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace brevlin {

// Programmes with a start that are on at t or start in [t, t + 1 day), by start ascending.
QList<EpgProgram> pruneOldNowNext(const QList<EpgProgram> &programmes, const DateTime &t);

// Has a start and an end, start <= t < end.
bool isProgrammeOn(const EpgProgram &programme, const DateTime &t);

// Elapsed whole seconds over the whole seconds of the programme, in 0..1; none when it is not
// on at t or lasts no whole second.
std::optional<double> programmeProgress(const EpgProgram &programme, const DateTime &t);

// "" without a start, "HH:mm" without an end, else "HH:mm - HH:mm", in local time.
QString programmeTimeRange(const EpgProgram &programme);

}  // namespace brevlin
