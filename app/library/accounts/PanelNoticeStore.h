#pragma once
// The day on which each account's line notice was last shown: one protected-storage entry per
// account, "panel_notice_day_<accountKey>", holding the local date as "YYYY-MM-DD". The panel-info
// controller holds it for the home screen, which alone reads and writes it. UI thread only.

#include "app/core/Clock.h"
#include "app/core/seams/ProtectedStorage.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace brevlin {

class PanelNoticeStore {
public:
    static inline const QString kPrefix = QStringLiteral("panel_notice_day_");

    PanelNoticeStore(std::shared_ptr<ProtectedStorage> storage, std::shared_ptr<Clock> clock);
    // None when the store cannot be read.
    QCoro::Task<std::optional<bool>> wasShownToday(QString accountKey);
    QCoro::Task<bool> markShownToday(QString accountKey);

private:
    std::shared_ptr<ProtectedStorage> m_storage;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace brevlin
