#include "app/player/engine/MpvVideoItem.h"

#include "app/player/engine/MpvEngine.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <mutex>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace brevlin {

void useOpenGlForVideo() { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }

namespace {

void *procAddress(void *, const char *name) {
    auto *ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void *>(ctx->getProcAddress(name)) : nullptr;
}

}  // namespace

// The target of libmpv's callbacks, which come on its own threads: the item while it lives. The
// renderer keeps this alive as long as its render context (and so the callbacks) may.
struct MpvItemTarget {
    std::mutex mutex;
    QObject *item = nullptr;
    void post(const char *method) {
        // Held while posting, so the item cannot finish going meanwhile.
        std::lock_guard lock(mutex);
        if (item) QMetaObject::invokeMethod(item, method, Qt::QueuedConnection);
    }
};

namespace {

class MpvRenderer final : public QQuickFramebufferObject::Renderer {
public:
    ~MpvRenderer() override {
        // The render context goes before our share of the core.
        if (m_context) mpv_render_context_free(m_context);
        m_core.reset();
    }

    void synchronize(QQuickFramebufferObject *item) override {
        auto *video = static_cast<MpvVideoItem *>(item);
        m_target = video->target();
        if (video->core() != m_core) {
            if (m_context) mpv_render_context_free(m_context);
            m_context = nullptr;
            m_core = video->core();
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
        ensureContext();
        // No depth or stencil and no alpha: libmpv needs neither, and an opaque texture is drawn
        // into the window without blending (which a software renderer pays for per pixel).
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGB8);
        return new QOpenGLFramebufferObject(size, format);
    }

    void render() override {
        ensureContext();
        if (!m_context) return;
        auto *fbo = framebufferObject();
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0;  // a framebuffer object keeps GL's bottom-up rows, which Qt Quick expects
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_context, params);
    }

private:
    void ensureContext() {
        if (m_context || !m_core) return;
        mpv_opengl_init_params gl{procAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_core->handle(), params) < 0) {
            // A core takes one render context: while the view before this one still holds it
            // (its page going out), the next frame tries again.
            m_context = nullptr;
            if (m_target) m_target->post("update");
            return;
        }
        mpv_render_context_set_update_callback(
            m_context, [](void *target) { static_cast<MpvItemTarget *>(target)->post("update"); }, m_target.get());
        m_target->post("onRenderContextReady");
    }

    std::shared_ptr<MpvItemTarget> m_target;
    std::shared_ptr<MpvCore> m_core;
    mpv_render_context *m_context = nullptr;
};

QCoro::Task<void> setLater(QPointer<MpvEngine> engine, QString name, QString value) {
    if (engine) co_await engine->setProperty(std::move(name), EngineValue(std::move(value)));
}

}  // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent), m_target(std::make_shared<MpvItemTarget>()) {
    m_target->item = this;
}

MpvVideoItem::~MpvVideoItem() {
    std::lock_guard lock(m_target->mutex);
    m_target->item = nullptr;
}

QObject *MpvVideoItem::engine() const { return m_engine.data(); }

void MpvVideoItem::setEngine(QObject *engine) {
    auto *e = qobject_cast<MpvEngine *>(engine);
    if (e == m_engine) return;
    m_engine = e;
    m_core = e && !e->isHeadless() ? e->core() : nullptr;
    emit engineChanged();
    update();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const { return new MpvRenderer; }

void MpvVideoItem::onRenderContextReady() {
    if (!m_engine) return;
    // The view takes over the output that creation left at "null".
    setLater(m_engine, QString::fromUtf8("vo"), QString::fromUtf8("libmpv"));
    setLater(m_engine, QString::fromUtf8("hwdec"), QString::fromUtf8("auto"));
    setLater(m_engine, QString::fromUtf8("vid"), QString::fromUtf8("auto"));
}

}  // namespace brevlin
