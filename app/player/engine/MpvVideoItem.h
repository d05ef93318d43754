#pragma once
// The video picture of an MpvEngine, drawn into Qt Quick through libmpv's OpenGL render API.
//
// Drawn once, into the window's own pass where it can be: at the start of the window's render
// pass (after the scene graph's clear, before any item) libmpv draws the picture straight into
// the window's framebuffer over the item's rectangle, and the item leaves in the scene an opaque
// quad that writes depth only. What lies under the item then fails the depth test there and
// leaves the picture alone; what lies over it is drawn over it as usual. That needs the item
// wholly opaque, unscaled, against the window's left and bottom edges (libmpv draws from the
// framebuffer's origin, its bottom-left corner) and not inside a layer (windowPass: false, as the
// mini player's rounded clip sets). Otherwise libmpv draws into a texture of the item's size that
// the scene graph shows, only when libmpv has a new frame.
//
// Three parts, as the render API wants them: this item lives on the GUI thread and is what QML
// sees; its node lives on the scene-graph thread, where it joins the core's one render context
// (MpvRenderShare: made by the first view of a window, with the GL context current, and freed by
// the last one to leave), draws each frame, and leaves before it lets go of the core (the scene
// graph deletes nodes with their window's GL context current); the engine owns the core on the
// GUI thread. So a page's view and the mini player that takes over from it both show the picture,
// and a view that moves to another window takes it along. updatePaintNode() is the only hand-over
// between the two threads. libmpv's update callback (a new frame) only posts a queued update() to
// the items, through targets that each item clears as it goes, so a late callback never reaches
// a deleted item. Beyond a new frame only a change of the item's place, size or way of drawing
// asks for another; in the window's pass the picture is drawn again with every frame the window
// draws, so nothing else in the page should animate while nothing changes.
// Qt Quick must run on OpenGL: call useOpenGlForVideo() before the first window is created.

#include <QPointer>
#include <QQuickItem>
#include <memory>

namespace brevlin {

class MpvCore;
class MpvEngine;
struct MpvItemTarget;

void useOpenGlForVideo();

class MpvVideoItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged)
    // Whether the picture may be drawn into the window's own pass; false inside a layer, whose
    // texture the window's framebuffer never reaches.
    Q_PROPERTY(bool windowPass READ windowPass WRITE setWindowPass NOTIFY windowPassChanged)
    // Whether the picture is drawn into the window's pass now: a surface under it that it covers
    // may then be left out instead of drawn and rejected.
    Q_PROPERTY(bool drawsIntoWindow READ drawsIntoWindow NOTIFY drawsIntoWindowChanged)
public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    QObject *engine() const;
    void setEngine(QObject *engine);
    bool windowPass() const { return m_windowPass; }
    void setWindowPass(bool allowed);

    // Called when the node made a new render context: the engine then switches its output on.
    Q_INVOKABLE void onRenderContextReady();
    bool drawsIntoWindow() const { return m_placement.intoWindow; }

signals:
    void engineChanged();
    void windowPassChanged();
    void drawsIntoWindowChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Placement {
        bool intoWindow = false;
        QRectF inWindow;
        bool operator==(const Placement &) const = default;
    };
    Placement placement() const;
    // Each frame, before the scene graph syncs: a fade, a move or a layer above changes the way.
    void followPlacement();

    QPointer<MpvEngine> m_engine;
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<MpvItemTarget> m_target;
    bool m_windowPass = true;
    Placement m_placement;  // written on the GUI thread only, read during sync while it waits
    QMetaObject::Connection m_frames;
};

}  // namespace brevlin
