#pragma once
// The video picture of an MpvEngine, drawn into Qt Quick through libmpv's OpenGL render API.
//
// Three parts, as the render API wants them: this item lives on the GUI thread and is what QML
// sees; its renderer lives on the scene-graph thread, where it joins the core's one render
// context (MpvRenderShare: made by the first view of a window, with the GL context current, and
// freed by the last one to leave), draws each frame, and leaves before it lets go of the core;
// the engine owns the core on the GUI thread. So a page's view and the mini player that takes
// over from it both show the picture, and a view that moves to another window takes it along.
// synchronize() is the only hand-over between the two threads. libmpv's update callback only
// posts a queued update() to the items, through targets that each item clears as it goes, so a
// late callback never reaches a deleted item.
// Qt Quick must run on OpenGL: call useOpenGlForVideo() before the first window is created.

#include <QPointer>
#include <QQuickFramebufferObject>
#include <memory>

namespace brevlin {

class MpvCore;
class MpvEngine;
struct MpvItemTarget;

void useOpenGlForVideo();

class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged)
public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    QObject *engine() const;
    void setEngine(QObject *engine);
    Renderer *createRenderer() const override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

    // The core for the renderer (scene-graph thread, during synchronize()).
    std::shared_ptr<MpvCore> core() const { return m_core; }
    // What libmpv's callbacks post to; outlives the item for as long as the renderer needs it.
    std::shared_ptr<MpvItemTarget> target() const { return m_target; }
    // Called when the renderer made a new render context: the engine then switches its output on.
    Q_INVOKABLE void onRenderContextReady();

signals:
    void engineChanged();

private:
    QPointer<MpvEngine> m_engine;
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<MpvItemTarget> m_target;
};

}  // namespace brevlin
