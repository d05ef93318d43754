/*
 * Keeps a graph of focusable nodes by id and moves one focus through it. Registration, removal,
 * direct requests and arrow moves all change the focus through emitFocus, which stores the state,
 * emits the signal and then runs the node's onFocus. Disabling the controller blocks requests,
 * moves and activation but keeps the focused id, so the focus is still there when it is enabled
 * again.
 */
#include "app/frame/focus/TvFocusController.h"

#include <algorithm>

namespace brevlin {

std::optional<QString> TvFocusNode::neighbour(TvFocusDirection direction) const {
    // A resolver that gives no answer falls back to the fixed id. One that names an unregistered
    // node still wins over the id, and move then does nothing.
    const auto pick = [](const Resolver &resolver, const std::optional<QString> &id) -> std::optional<QString> {
        if (resolver) {
            if (auto answer = resolver()) return answer;
        }
        return id;
    };
    switch (direction) {
    case TvFocusDirection::up: return pick(upResolver, upId);
    case TvFocusDirection::down: return pick(downResolver, downId);
    case TvFocusDirection::left: return pick(leftResolver, leftId);
    case TvFocusDirection::right: return pick(rightResolver, rightId);
    }
    return std::nullopt;
}

const TvFocusNode *TvFocusController::node(const QString &id) const {
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}

void TvFocusController::emitFocus(const std::optional<QString> &id) {
    TvFocusState next = m_state;
    next.focusedId = id;
    if (next != m_state) {
        m_state = next;
        emit stateChanged();
    }
    // The callback may unregister or refocus; look the node up again afterwards each time.
    if (id) {
        if (const TvFocusNode *n = node(*id); n && n->onFocus) {
            // The copy keeps the function alive while it runs, since the callback may remove the
            // node that owns it.
            auto onFocus = n->onFocus;
            onFocus();
        }
    }
}

void TvFocusController::registerNode(TvFocusNode node) {
    // The first registration of an id wins; a duplicate is ignored and changes neither node nor
    // order.
    if (m_nodes.count(node.id)) return;
    const QString id = node.id;
    // A node takes the focus here if focus() asked for it before it existed or if it has
    // autofocus, even while the controller is disabled.
    const bool takesFocus = (m_pending && *m_pending == id) || node.autofocus;
    m_nodes.emplace(id, std::move(node));
    m_order.push_back(id);
    if (takesFocus) {
        m_pending.reset();
        emitFocus(id);
    }
}

void TvFocusController::updateNode(TvFocusNode node) {
    auto it = m_nodes.find(node.id);
    if (it != m_nodes.end()) it->second = std::move(node);
}

void TvFocusController::unregisterNode(const QString &id) {
    auto it = m_nodes.find(id);
    if (it == m_nodes.end()) return;
    // Moved out before the erase, so its neighbours can still be asked once it has left the graph.
    const TvFocusNode removed = std::move(it->second);
    m_nodes.erase(it);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    if (m_state.focusedId != id) return;

    std::optional<QString> next;
    // The first registered neighbour in this order inherits the focus: if the left one is gone but
    // the upper one is there, the upper one gets it. Failing all four, it goes to the earliest
    // registered node left, or to none.
    for (TvFocusDirection d : {TvFocusDirection::left, TvFocusDirection::up, TvFocusDirection::right, TvFocusDirection::down}) {
        const auto candidate = removed.neighbour(d);
        if (candidate && isRegistered(*candidate)) {
            next = candidate;
            break;
        }
    }
    if (!next && !m_order.empty()) next = m_order.front();
    emitFocus(next);
}

void TvFocusController::focus(const QString &id) {
    if (!m_state.enabled) return;
    if (!isRegistered(id)) {
        // Only the latest early request is kept; registerNode fulfils it.
        m_pending = id;
        return;
    }
    if (m_state.focusedId != id) emitFocus(id);
}

void TvFocusController::move(TvFocusDirection direction) {
    if (!m_state.enabled || !m_state.focusedId) return;
    const TvFocusNode *current = node(*m_state.focusedId);
    if (!current) return;
    const auto target = current->neighbour(direction);
    if (!target || !isRegistered(*target) || *target == current->id) return;
    emitFocus(target);
}

void TvFocusController::activate() {
    if (!m_state.enabled || !m_state.focusedId) return;
    if (const TvFocusNode *n = node(*m_state.focusedId); n && n->onActivate) {
        auto onActivate = n->onActivate;
        onActivate();
    }
}

void TvFocusController::setEnabled(bool enabled) {
    if (m_state.enabled == enabled) return;
    m_state.enabled = enabled;
    emit stateChanged();
}

}  // namespace brevlin
