#include "app/player/engine/MpvVideoItem.h"

#include "app/player/engine/MpvEngine.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace brevlin {

void useOpenGlForVideo() { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }

namespace {

class MpvRenderer final : public QQuickFramebufferObject::Renderer {
public:
    ~MpvRenderer() override { leave(); }

    void synchronize(QQuickFramebufferObject *item) override {
        auto *video = static_cast<MpvVideoItem *>(item);
        m_target = video->target();
        if (video->core() != m_core) {
            leave();
            m_core = video->core();
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
        join();
        // No depth or stencil and no alpha: libmpv needs neither, and an opaque texture is drawn
        // into the window without blending (which a software renderer pays for per pixel).
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGB8);
        return new QOpenGLFramebufferObject(size, format);
    }

    void render() override {
        join();
        if (!m_joined) {
            // Black until the picture is ours, never what the texture held before.
            auto *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        auto *fbo = framebufferObject();
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0;  // a framebuffer object keeps GL's bottom-up rows, which Qt Quick expects
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_core->renderShare().context(), params);
    }

private:
    void join() {
        if (m_joined || !m_core || !m_target) return;
        switch (m_core->renderShare().join(m_core->handle(), m_target)) {
        case MpvRenderShare::Join::created:
            m_joined = m_target;
            m_target->post("onRenderContextReady");
            break;
        case MpvRenderShare::Join::joined:
            m_joined = m_target;
            m_target->post("update");
            break;
        case MpvRenderShare::Join::waiting:
            // Another window's views still hold the core's context: the next frame tries again.
            m_target->post("update");
            break;
        }
    }
    void leave() {
        if (m_joined) m_core->renderShare().leave(m_joined.get());
        m_joined.reset();
        m_core.reset();
    }

    std::shared_ptr<MpvItemTarget> m_target;
    std::shared_ptr<MpvItemTarget> m_joined;  // what this renderer joined the share with
    std::shared_ptr<MpvCore> m_core;
};

}  // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent), m_target(std::make_shared<MpvItemTarget>()) {
    m_target->item = this;
    // The texture follows the item's size, so it is drawn one texel to a pixel: nearest sampling
    // shows the same picture as filtered sampling, for less work in a software renderer.
    setSmooth(false);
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

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) {
    QSGNode *node = QQuickFramebufferObject::updatePaintNode(old, data);
    // Qt Quick takes every framebuffer texture for one with alpha and blends it. Ours has none
    // (RGB8), so at full opacity the picture is an opaque quad: drawn without blending, and
    // what lies under it (the page's black) is rejected by depth instead of painted and covered.
    // Blending stays for the material used while the item fades.
    if (auto *texture = dynamic_cast<QSGSimpleTextureNode *>(node); texture && texture->opaqueMaterial()
        && texture->opaqueMaterial()->flags().testFlag(QSGMaterial::Blending)) {
        texture->opaqueMaterial()->setFlag(QSGMaterial::Blending, false);
        texture->markDirty(QSGNode::DirtyMaterial);
    }
    return node;
}

void MpvVideoItem::onRenderContextReady() {
    // The view takes over the output that creation left at "null", or that a view before it
    // took along when it went.
    if (m_engine) m_engine->attachVideoOutput();
}

}  // namespace brevlin
