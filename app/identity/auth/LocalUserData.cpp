/*
 * Deletes a user's local data by handing the owner box to a callback and the catalogue boxes to
 * the box storage's sweep. The two operations are independent, and they differ in how they fail:
 * the first passes exceptions on to its caller, the second logs them.
 */
#include "app/identity/auth/LocalUserData.h"

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/core/AppLogger.h"
#include "app/core/UseCase.h"
#include "app/library/catalog/CatalogCache.h"

namespace brevlin {

namespace {
class BoxLocalUserData final : public LocalUserData {
public:
    BoxLocalUserData(std::shared_ptr<BoxStorageService> boxes, std::function<QCoro::Task<void>(QString)> deleteOwner,
                     std::shared_ptr<const AppLogger> logger)
        : m_boxes(std::move(boxes)), m_deleteOwner(std::move(deleteOwner)), m_logger(std::move(logger)) {}

    // The id is moved into the callback's task, and an exception from that task reaches the
    // awaiting caller.
    QCoro::Task<void> deleteOwnerBox(QString userId) override { co_await m_deleteOwner(std::move(userId)); }

    QCoro::Task<void> clearAllCatalogueBoxes() override {
        // The sweep picks boxes by name through CatalogCache's own test, so no list of catalogues
        // is needed. Catching everything here lets the caller's remaining clean-up go on.
        try {
            (void)co_await m_boxes->sweepLegacyBoxes(&CatalogCache::isCatalogueBoxName);
        } catch (...) {
            m_logger->logError(QStringLiteral("❌ Error clearing every catalogue: ") + errorText(std::current_exception()),
                               QStringLiteral("CatalogCache"));
        }
    }

private:
    std::shared_ptr<BoxStorageService> m_boxes;
    std::function<QCoro::Task<void>(QString)> m_deleteOwner;
    std::shared_ptr<const AppLogger> m_logger;
};
}  // namespace

std::shared_ptr<LocalUserData> boxLocalUserData(std::shared_ptr<BoxStorageService> boxes,
                                                std::function<QCoro::Task<void>(QString)> deleteOwnerBox,
                                                std::shared_ptr<const AppLogger> logger) {
    return std::make_shared<BoxLocalUserData>(std::move(boxes), std::move(deleteOwnerBox), std::move(logger));
}

}  // namespace brevlin
