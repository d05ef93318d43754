/*
 * Makes the libmpv render context on the first successful join, passes frame notices to the joined
 * targets and frees the context when the last one leaves. join() and leave() lock m_mutex first
 * and m_targetsMutex inside it, while onUpdate() takes only the latter, then each target's own
 * mutex. Keep that order, or the threads can deadlock.
 */
#include "app/player/engine/MpvRenderShare.h"

#include <QOpenGLContext>
#include <algorithm>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace brevlin {

namespace {

void *procAddress(void *, const char *name) {
    auto *ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void *>(ctx->getProcAddress(name)) : nullptr;
}

}  // namespace

MpvRenderShare::~MpvRenderShare() {
    // Every view leaves before the core goes; a context left here could not be freed safely.
    Q_ASSERT(!m_context);
}

MpvRenderShare::Join MpvRenderShare::join(mpv_handle *core, std::shared_ptr<MpvItemTarget> target) {
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    std::lock_guard lock(m_mutex);
    // Also turns away a caller with no current context, since m_gl is non-null while m_context is
    // set.
    if (m_context && m_gl != gl) return Join::waiting;
    Join result = Join::joined;
    if (!m_context) {
        mpv_opengl_init_params init{procAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context *made = nullptr;
        // Returning here leaves the fields and target list untouched, so a later join starts
        // afresh.
        if (!gl || mpv_render_context_create(&made, core, params) < 0) return Join::waiting;
        m_context = made;
        m_gl = gl;
        ++m_created;
        mpv_render_context_set_update_callback(m_context, &MpvRenderShare::onUpdate, this);
        result = Join::created;
    }
    std::lock_guard targets(m_targetsMutex);
    m_targets.push_back(std::move(target));
    return result;
}

void MpvRenderShare::leave(const MpvItemTarget *target) {
    std::lock_guard lock(m_mutex);
    bool empty;
    {
        // Released before the callback is cleared below: a running onUpdate() may need this mutex
        // to finish.
        std::lock_guard targets(m_targetsMutex);
        std::erase_if(m_targets, [target](const auto &t) { return t.get() == target; });
        empty = m_targets.empty();
    }
    // With two targets joined, the first leave stops here and the second frees the context.
    if (!empty || !m_context) return;
    // No callback runs once this returns, so none can reach a freed share.
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    mpv_render_context_free(m_context);
    m_context = nullptr;
    m_gl = nullptr;
}

void MpvRenderShare::onUpdate(void *share) {
    auto *self = static_cast<MpvRenderShare *>(share);
    std::lock_guard targets(self->m_targetsMutex);
    for (const auto &t : self->m_targets) t->post("update");
}

}  // namespace brevlin
