#pragma once
// The frame's view of the backend (app/core/seams/BackendAccess.h) over the backend client:
// remote procedures with a time limit, "something changed" notices of a table's realtime stream,
// and the auth events. Built by the composition root for the frame's services.

#include "app/core/seams/BackendAccess.h"
#include "platform/backend/BackendClient.h"

#include <memory>

namespace brevlin {

class FrameBackendAccess final : public BackendAccess {
public:
    explicit FrameBackendAccess(std::shared_ptr<BackendClient> client) : m_client(std::move(client)) {}

    QUrl baseUrl() const override { return m_client->baseUrl(); }
    QCoro::Task<Result<Json>> callProcedure(QString name, Json params, std::chrono::milliseconds timeout) override;
    // onChange runs once the stream is live and after every change; stream errors are dropped
    // (the stream keeps trying on its own).
    Subscription watchTable(QString table, QStringList primaryKey, std::function<void()> onChange) override;
    Subscription onAuthChange(std::function<void(AuthChange)> listener) override;

    static AuthChange toFrameChange(AuthEvent event);

private:
    std::shared_ptr<BackendClient> m_client;
};

}  // namespace brevlin
