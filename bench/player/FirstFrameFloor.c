/* The floor under the engine's first frame: libmpv alone, driven by the smallest program that
 * can. It makes a player with the options it is given (the engine's own creation options, so
 * that both sides open the same outputs and load the same nothing), loads the address, lets it
 * play, and waits for the first picture (playback restarted with a video track of known width),
 * once for each line it reads, so that its runs can take turns with the engine's. Each run
 * prints, on a line of its own, the milliseconds from loadfile to that picture and the video and
 * audio outputs the player used ("-" for none).
 *
 *   player_first_frame_floor <address> [<option>=<value> ...] < one line per run
 */
#include <locale.h>
#include <mpv/client.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Sets every "name=value" in order, as the engine sets its own, and like it goes on past one that
 * this libmpv does not know; 0 for an argument that is no option. */
static int setOptions(mpv_handle *h, int count, char **options) {
    for (int i = 0; i < count; ++i) {
        char *eq = strchr(options[i], '=');
        if (!eq) return 0;
        *eq = '\0';
        const int rc = mpv_set_option_string(h, options[i], eq + 1);
        if (rc < 0) fprintf(stderr, "option %s skipped: %s\n", options[i], mpv_error_string(rc));
        *eq = '=';
    }
    return 1;
}

/* The output a property names once the first picture is up, or "-". */
static void outputOf(mpv_handle *h, const char *property, char *into, size_t size) {
    char *name = mpv_get_property_string(h, property);
    snprintf(into, size, "%s", name && *name ? name : "-");
    mpv_free(name);
}

/* One run: milliseconds from loadfile to the first picture, or a negative number. */
static double firstFrame(const char *address, int optionCount, char **options, char *vo, char *ao, size_t size) {
    mpv_handle *h = mpv_create();
    if (!h) return -1;
    if (!setOptions(h, optionCount, options) || mpv_initialize(h) < 0) {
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
    /* Read after the clock stopped: which outputs the picture and the sound went to. */
    if (took >= 0) {
        outputOf(h, "current-vo", vo, size);
        outputOf(h, "current-ao", ao, size);
    }
    mpv_terminate_destroy(h);
    return took;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <address> [<option>=<value> ...] < one line per run\n", argv[0]);
        return 2;
    }
    /* libmpv refuses to start under a locale that writes numbers differently. */
    setlocale(LC_NUMERIC, "C");
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        char vo[64], ao[64];
        const double ms = firstFrame(argv[1], argc - 2, argv + 2, vo, ao, sizeof vo);
        if (ms < 0) {
            fprintf(stderr, "no first frame\n");
            return 1;
        }
        printf("%.3f %s %s\n", ms, vo, ao);
        fflush(stdout);
    }
    return 0;
}
