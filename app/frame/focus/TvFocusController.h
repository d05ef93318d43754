#pragma once
// Remote-control focus navigation. Every focusable item of a screen registers a node with its
// id and its neighbour in each direction (an id, or a resolver asked when the key is pressed);
// the controller of the screen's scope keeps the graph, the focused node and the enabled flag,
// and moves the focus on arrow keys. Only the scope of the top route is enabled, so keys never
// move the focus on a covered screen.
//
// Threads: UI thread. The controller runs the nodes' onFocus and onActivate callbacks
// synchronously, after it has emitted the new state.

#include "app/core/EnumNames.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brevlin {

enum class TvFocusDirection { up, down, left, right };
BREVLIN_ENUM_NAMES(TvFocusDirection, "TvFocusDirection", "up", "down", "left", "right");

struct TvFocusNode {
    using Resolver = std::function<std::optional<QString>()>;
    QString id;
    std::optional<QString> leftId, rightId, upId, downId;
    Resolver leftResolver, rightResolver, upResolver, downResolver;
    bool autofocus = false;
    std::function<void()> onFocus;
    std::function<void()> onActivate;

    // The neighbour in `direction`: the resolver's answer, else the id field.
    std::optional<QString> neighbour(TvFocusDirection direction) const;
};

// Two states are equal when the focused id and the enabled flag are; the node map takes no part.
struct TvFocusState {
    std::optional<QString> focusedId;
    bool enabled = true;
    bool operator==(const TvFocusState &) const = default;
};

class TvFocusController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const TvFocusState &state() const { return m_state; }
    bool isRegistered(const QString &id) const { return m_nodes.count(id) != 0; }
    std::optional<QString> pendingFocusId() const { return m_pending; }

    void registerNode(TvFocusNode node);
    void updateNode(TvFocusNode node);
    void unregisterNode(const QString &id);
    void focus(const QString &id);
    void move(TvFocusDirection direction);
    void activate();
    void setEnabled(bool enabled);

signals:
    void stateChanged();

private:
    void emitFocus(const std::optional<QString> &id);
    const TvFocusNode *node(const QString &id) const;

    TvFocusState m_state;
    std::map<QString, TvFocusNode> m_nodes;
    std::vector<QString> m_order;  // registration order
    std::optional<QString> m_pending;
};

}  // namespace brevlin
