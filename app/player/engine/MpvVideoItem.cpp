#include "app/player/engine/MpvVideoItem.h"

#include "app/player/engine/MpvEngine.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <cmath>
#include <cstring>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace brevlin {

void useOpenGlForVideo() { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }

namespace {

// Opaque and colourless: it only writes depth, so that what lies under the video fails the depth
// test where libmpv already drew the picture into the window.
class DepthOnlyShader final : public QSGMaterialShader {
public:
    DepthOnlyShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/brevlin/player/engine/shaders/depthonly.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/brevlin/player/engine/shaders/depthonly.frag.qsb"));
        setFlag(UpdatesGraphicsPipelineState);
    }
    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override {
        if (!state.isMatrixDirty()) return false;
        std::memcpy(state.uniformData()->data(), state.combinedMatrix().constData(), 64);
        return true;
    }
    bool updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *ps, QSGMaterial *, QSGMaterial *) override {
        ps->colorWrite = {};
        return true;
    }
};

class DepthOnlyMaterial final : public QSGMaterial {
public:
    QSGMaterialType *type() const override {
        static QSGMaterialType kind;
        return &kind;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override { return new DepthOnlyShader; }
    int compare(const QSGMaterial *) const override { return 0; }
};

// The item's side on the scene-graph thread: the picture either drawn into the window at the
// start of its pass under a depth-only quad, or drawn into a texture that a child node shows.
class VideoNode final : public QSGNode {
public:
    explicit VideoNode(QQuickWindow *window) : m_window(window) {
        QObject::connect(window, &QQuickWindow::beforeRendering, &m_hooks, [this] { drawTexture(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::beforeRenderPassRecording, &m_hooks, [this] { drawIntoWindow(); },
                         Qt::DirectConnection);
    }
    ~VideoNode() override {
        // The scene graph deletes its nodes with the window's GL context current.
        dropTexture();
        leave();
    }

    // During sync, the GUI thread waiting; every call means the item changed or has a new frame.
    void sync(const std::shared_ptr<MpvCore> &core, std::shared_ptr<MpvItemTarget> target, bool intoWindow,
              const QRectF &rect, QSize pixels) {
        m_target = std::move(target);
        if (core != m_core) {
            leave();
            m_core = core;
        }
        m_intoWindow = intoWindow;
        m_pixels = pixels;
        if (intoWindow) {
            dropTexture();
            if (!m_depthOnly) {
                m_depthOnly = new QSGGeometryNode;
                m_depthOnly->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4));
                m_depthOnly->setMaterial(new DepthOnlyMaterial);
                m_depthOnly->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
                appendChildNode(m_depthOnly);
            }
            QSGGeometry::updateRectGeometry(m_depthOnly->geometry(), rect);
            m_depthOnly->markDirty(QSGNode::DirtyGeometry);
            return;
        }
        if (m_depthOnly) {
            removeChildNode(m_depthOnly);
            delete m_depthOnly;
            m_depthOnly = nullptr;
        }
        if (!m_fbo || m_fbo->size() != pixels) {
            dropTexture();
            // No depth, stencil or alpha: libmpv needs none, and an opaque texture is drawn
            // without blending (which a software renderer pays for per pixel).
            QOpenGLFramebufferObjectFormat format;
            format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
            format.setInternalTextureFormat(GL_RGB8);
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(pixels, format);
            m_texture.reset(QNativeInterface::QSGOpenGLTexture::fromNative(m_fbo->texture(), m_window, pixels));
            m_textured = new QSGSimpleTextureNode;
            m_textured->setTexture(m_texture.get());
            // One texel to a pixel: nearest sampling shows the same picture for less work.
            m_textured->setFiltering(QSGTexture::Nearest);
            appendChildNode(m_textured);
        }
        m_textured->setRect(rect);
        m_texturePending = true;
    }

private:
    // Before the pass: the texture gets the new frame, or black until the picture is ours.
    void drawTexture() {
        if (m_intoWindow || !m_fbo || !m_texturePending) return;
        m_texturePending = false;
        join();
        m_window->beginExternalCommands();
        if (m_joined) {
            mpv_opengl_fbo target{static_cast<int>(m_fbo->handle()), m_fbo->width(), m_fbo->height(), 0};
            int flip = 0;  // a framebuffer object keeps GL's bottom-up rows, which Qt Quick expects
            render(target, flip);
        } else {
            m_fbo->bind();
            auto *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            m_fbo->bindDefault();
        }
        m_window->endExternalCommands();
    }

    // Inside the pass, after its clear and before any item: the picture over the item's place.
    void drawIntoWindow() {
        if (!m_intoWindow) return;
        join();
        if (!m_joined) return;  // the window's clear colour until then
        m_window->beginExternalCommands();
        auto *gl = QOpenGLContext::currentContext()->functions();
        // The pass's own target (the window, or what a grab renders into) and viewport, which
        // libmpv replaces and the scene graph does not set again.
        GLint framebuffer = 0, viewport[4] = {};
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        // From the framebuffer's bottom-left corner, which the item's rectangle starts at.
        mpv_opengl_fbo target{framebuffer, m_pixels.width(), m_pixels.height(), 0};
        render(target, 1);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        m_window->endExternalCommands();
    }

    void render(mpv_opengl_fbo &target, int flip) {
        // libmpv takes GL's defaults for granted. The scene graph leaves its last pipeline's state
        // behind: depth and stencil tests that would reject the picture against the window's
        // buffers, a scissor, and the blending of its last text (tinted by the text's colour).
        auto *gl = QOpenGLContext::currentContext()->functions();
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_STENCIL_TEST);
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glDisable(GL_CULL_FACE);
        gl->glDisable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ZERO);
        gl->glBlendEquation(GL_FUNC_ADD);
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_core->renderShare().context(), params);
    }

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
    void dropTexture() {
        if (m_textured) {
            removeChildNode(m_textured);
            delete m_textured;
            m_textured = nullptr;
        }
        m_texture.reset();
        m_fbo.reset();
    }

    QQuickWindow *m_window;
    QObject m_hooks;  // the window's render signals reach this node through it, on this thread
    std::shared_ptr<MpvItemTarget> m_target;
    std::shared_ptr<MpvItemTarget> m_joined;  // what this node joined the share with
    std::shared_ptr<MpvCore> m_core;
    bool m_intoWindow = false;
    QSize m_pixels;
    QSGGeometryNode *m_depthOnly = nullptr;  // child while drawn into the window
    QSGSimpleTextureNode *m_textured = nullptr;  // child while drawn into the texture
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    std::unique_ptr<QSGTexture> m_texture;
    bool m_texturePending = false;
};

}  // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickItem(parent), m_target(std::make_shared<MpvItemTarget>()) {
    m_target->item = this;
    setFlag(ItemHasContents);
    // Made inside a window already: the scene change came before this class was.
    if (QQuickWindow *w = window()) m_frames = connect(w, &QQuickWindow::afterAnimating, this, &MpvVideoItem::followPlacement);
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

void MpvVideoItem::setWindowPass(bool allowed) {
    if (allowed == m_windowPass) return;
    m_windowPass = allowed;
    emit windowPassChanged();
    update();
}

MpvVideoItem::Placement MpvVideoItem::placement() const {
    Placement p;
    QQuickWindow *w = window();
    if (!w || !m_core || width() <= 0 || height() <= 0) return p;
    p.inWindow = mapRectToScene(boundingRect());
    if (!m_windowPass || !isVisible()) return p;
    // A fade anywhere above blends the picture with what lies under it: only a texture can.
    for (const QQuickItem *i = this; i; i = i->parentItem())
        if (i->opacity() < 1) return p;
    const qreal dpr = w->effectiveDevicePixelRatio();
    auto same = [dpr](qreal a, qreal b) { return std::abs(a - b) * dpr < 0.5; };
    p.intoWindow = same(p.inWindow.left(), 0) && same(p.inWindow.bottom(), w->height()) &&
                   same(p.inWindow.width(), width()) && same(p.inWindow.height(), height());
    return p;
}

void MpvVideoItem::followPlacement() {
    const Placement now = placement();
    if (now == m_placement) return;
    const bool wasIntoWindow = m_placement.intoWindow;
    m_placement = now;
    update();
    if (now.intoWindow != wasIntoWindow) emit drawsIntoWindowChanged();
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange) {
        disconnect(m_frames);
        if (data.window) m_frames = connect(data.window, &QQuickWindow::afterAnimating, this, &MpvVideoItem::followPlacement);
    }
    QQuickItem::itemChange(change, data);
}

void MpvVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<VideoNode *>(old);
    if (!m_core || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) node = new VideoNode(window());
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize pixels(qMax(1, qRound(width() * dpr)), qMax(1, qRound(height() * dpr)));
    // Moved since the frame began (a layout's polish): a texture is right wherever the item is,
    // until the next frame follows the new place.
    const bool intoWindow = m_placement.intoWindow && placement() == m_placement;
    node->sync(m_core, m_target, intoWindow, boundingRect(), pixels);
    return node;
}

void MpvVideoItem::onRenderContextReady() {
    // The view takes over the output that creation left at "null", or that a view before it
    // took along when it went.
    if (m_engine) m_engine->attachVideoOutput();
}

}  // namespace brevlin
