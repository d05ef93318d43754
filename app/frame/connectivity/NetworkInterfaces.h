#pragma once
// The platform's view of the network interfaces: which kinds are up, and a stream of changes.
// QtNetworkInterfaces reads Qt's network information; when that has no backend on this system,
// or the query fails, it reports an interface of kind other, so the program assumes it is online
// and lets the backend reachability probe decide.

#include "app/core/Async.h"
#include "app/core/Result.h"

#include <QObject>
#include <vector>

namespace brevlin {

enum class InterfaceKind { bluetooth, wifi, ethernet, mobile, vpn, satellite, other, none };

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    // The kinds of the interfaces that are up (none listed as {none}).
    virtual QCoro::Task<Result<std::vector<InterfaceKind>>> upInterfaces() = 0;
    [[nodiscard]] virtual Subscription onChange(std::function<void(const std::vector<InterfaceKind> &)> listener) = 0;
};

class QtNetworkInterfaces final : public QObject, public NetworkInterfaces {
    Q_OBJECT
public:
    QtNetworkInterfaces();
    QCoro::Task<Result<std::vector<InterfaceKind>>> upInterfaces() override;
    Subscription onChange(std::function<void(const std::vector<InterfaceKind> &)> listener) override {
        return m_changes.listen(std::move(listener));
    }

private:
    std::vector<InterfaceKind> current() const;
    Broadcast<std::vector<InterfaceKind>> m_changes;
};

// Is any interface up (any kind but none)?
bool anyInterfaceUp(const std::vector<InterfaceKind> &kinds);

}  // namespace brevlin
