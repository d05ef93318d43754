/* The floor under the engine's first frame: libmpv alone, driven by the smallest program that
 * can. It makes a player with libmpv's defaults (no option set: whatever the engine sets on its
 * own at creation or per open is its own cost), loads the address, lets it play, and waits for
 * the first picture (playback restarted with a video track of known width), as often as asked;
 * each run prints the milliseconds from loadfile to that picture on a line of its own.
 *
 *   player_first_frame_floor <runs> <address>
 */
#include <locale.h>
#include <mpv/client.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* One run: milliseconds from loadfile to the first picture, or a negative number. */
static double firstFrame(const char *address) {
    mpv_handle *h = mpv_create();
    if (!h) return -1;
    if (mpv_initialize(h) < 0) {
        mpv_terminate_destroy(h);
        return -1;
    }
    mpv_observe_property(h, 0, "width", MPV_FORMAT_INT64);

    const double start = nowMs();
    /* Neither call waits for its reply: the player takes them in order. */
    const char *load[] = {"loadfile", address, "replace", NULL};
    const char *play = "no";
    if (mpv_command_async(h, 0, load) < 0 || mpv_set_property_async(h, 0, "pause", MPV_FORMAT_STRING, &play) < 0) {
        mpv_terminate_destroy(h);
        return -1;
    }
    int restarted = 0;
    int64_t width = 0;
    double took = -1;
    while (took < 0) {
        mpv_event *e = mpv_wait_event(h, 20);
        if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) restarted = 1;
        if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            mpv_event_property *p = e->data;
            if (p->format == MPV_FORMAT_INT64 && p->data) width = *(int64_t *)p->data;
        }
        if (e->event_id == MPV_EVENT_END_FILE || e->event_id == MPV_EVENT_SHUTDOWN) break;
        if (restarted && width > 0) took = nowMs() - start;
        if (nowMs() - start > 20000) break;
    }
    mpv_terminate_destroy(h);
    return took;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <runs> <address>\n", argv[0]);
        return 2;
    }
    /* libmpv refuses to start under a locale that writes numbers differently. */
    setlocale(LC_NUMERIC, "C");
    const int runs = atoi(argv[1]);
    for (int i = 0; i < runs; ++i) {
        const double ms = firstFrame(argv[2]);
        if (ms < 0) {
            fprintf(stderr, "no first frame\n");
            return 1;
        }
        printf("%.3f\n", ms);
        fflush(stdout);
    }
    return 0;
}
