#pragma once
// Network interfaces that the test sets: the kinds that are up (none: the query fails), and
// changes published by hand.

#include "app/frame/connectivity/NetworkInterfaces.h"

namespace brevlin::test {

class ScriptedInterfaces final : public NetworkInterfaces {
public:
    std::optional<std::vector<InterfaceKind>> kinds = std::vector<InterfaceKind>{InterfaceKind::wifi};  // none: query fails
    QCoro::Task<Result<std::vector<InterfaceKind>>> upInterfaces() override {
        ++queries;
        if (!kinds) co_return resultFailure(QStringLiteral("query failed"));
        co_return Result<std::vector<InterfaceKind>>::success(*kinds);
    }
    Subscription onChange(std::function<void(const std::vector<InterfaceKind> &)> l) override { return changes.listen(l); }
    void change(std::vector<InterfaceKind> k) {
        kinds = k;
        changes.publish(k);
    }
    Broadcast<std::vector<InterfaceKind>> changes;
    int queries = 0;
};

}  // namespace brevlin::test
