#pragma once
// The local traces of a user that go when the user is gone (signed out, session refused,
// account deleted): the user's cached-account box and every catalogue box. Guest data stays.
// The composition root provides the box-backed form; tests count the calls.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace brevlin {

class AppLogger;
class BoxStorageService;

class LocalUserData {
public:
    virtual ~LocalUserData() = default;
    // Each may throw; the caller logs and goes on.
    virtual QCoro::Task<void> deleteOwnerBox(QString userId) = 0;
    virtual QCoro::Task<void> clearAllCatalogueBoxes() = 0;
};

// The box-backed form: the account cache's owner box, and a sweep of the box folder.
std::shared_ptr<LocalUserData> boxLocalUserData(std::shared_ptr<BoxStorageService> boxes,
                                                std::function<QCoro::Task<void>(QString)> deleteOwnerBox,
                                                std::shared_ptr<const AppLogger> logger);

}  // namespace brevlin
