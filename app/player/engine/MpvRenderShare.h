#pragma once
// The one libmpv render context of a core, shared by every view that shows the core's picture.
//
// libmpv gives a core one render context at a time, and a context may only be used and freed with
// the OpenGL context it was made in current. So the views of one window (one OpenGL context, one
// render thread) draw from the same render context, one after another: a page's view and the mini
// player that takes over from it both show the picture while both exist. A view in another OpenGL
// context (another window) waits, trying again each frame, until the views before it have let go;
// the last view to leave frees the context, and the next one to join makes a new one.
//
// Threads: join() and leave() run on a scene-graph thread with that thread's OpenGL context
// current; libmpv's update callback comes on its own threads and only posts to the views.
// Lifetime: owned by the core (MpvCore); every view that joined holds the core until it leaves.

#include <memory>
#include <mutex>
#include <vector>

#include <QObject>

struct mpv_handle;
struct mpv_render_context;
class QOpenGLContext;

namespace brevlin {

// What libmpv's callbacks post to, from any thread: a view while it lives. The view clears it as
// it goes; the item's node keeps it alive for as long as its render context may call back.
struct MpvItemTarget {
    std::mutex mutex;
    QObject *item = nullptr;
    void post(const char *method) {
        // Held while posting, so the item cannot finish going meanwhile.
        std::lock_guard lock(mutex);
        if (item) QMetaObject::invokeMethod(item, method, Qt::QueuedConnection);
    }
};

class MpvRenderShare {
public:
    enum class Join {
        created,  // a new render context: the view switches the engine's output on (again)
        joined,   // the context of an earlier view in the same OpenGL context
        waiting,  // held by views of another OpenGL context, or not made: try again next frame
    };

    MpvRenderShare() = default;
    MpvRenderShare(const MpvRenderShare &) = delete;
    MpvRenderShare &operator=(const MpvRenderShare &) = delete;
    ~MpvRenderShare();

    // REQUIRES: an OpenGL context current; the target is told of every new frame until it leaves.
    Join join(mpv_handle *core, std::shared_ptr<MpvItemTarget> target);
    // REQUIRES: the OpenGL context of the join current; only a target that joined.
    void leave(const MpvItemTarget *target);
    // For a view that joined, on its render thread.
    mpv_render_context *context() const { return m_context; }
    // Seen by tests: how many render contexts this core has made, and whether one is live now.
    int TEST_created() {
        std::lock_guard lock(m_mutex);
        return m_created;
    }
    bool TEST_live() {
        std::lock_guard lock(m_mutex);
        return m_context != nullptr;
    }

private:
    static void onUpdate(void *share);

    std::mutex m_mutex;  // guards the fields below but m_targets
    mpv_render_context *m_context = nullptr;
    QOpenGLContext *m_gl = nullptr;
    int m_created = 0;
    // Apart, so that libmpv's update callback never waits on a join or a free.
    std::mutex m_targetsMutex;
    std::vector<std::shared_ptr<MpvItemTarget>> m_targets;
};

}  // namespace brevlin
