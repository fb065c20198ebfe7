/* Watches the screen of an X display and reports when it changes: one line
 * "T D" for every distinct picture, T its time in milliseconds after the
 * start time given (CLOCK_MONOTONIC nanoseconds, as Python's
 * time.monotonic_ns), D the share of pixels in which it differs from the
 * last picture of the watch (the settled screen). Pictures are kept and
 * compared at a quarter of the screen's size in each direction.
 *
 *   frames START_NS MAX_MS QUIET_MS   watch until nothing changed for QUIET_MS
 *                                     after the first change, or MAX_MS
 *   frames count MS                   count distinct pictures during MS
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { SCALE = 4, TOLERANCE = 24 };

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

typedef struct {
    int w, h;
    unsigned char *rgb; /* w * h * 3 */
} Small;

static Display *dpy;
static XImage *image;
static XShmSegmentInfo shm;
static int sw, sh;

static void grab(Small *out) {
    XShmGetImage(dpy, DefaultRootWindow(dpy), image, 0, 0, AllPlanes);
    for (int y = 0; y < out->h; y++)
        for (int x = 0; x < out->w; x++) {
            unsigned sum[3] = {0, 0, 0};
            for (int dy = 0; dy < SCALE; dy++)
                for (int dx = 0; dx < SCALE; dx++) {
                    const uint32_t p = ((const uint32_t *)(image->data + (long)(y * SCALE + dy) *
                                                                              image->bytes_per_line))[x * SCALE + dx];
                    sum[0] += (p >> 16) & 255;
                    sum[1] += (p >> 8) & 255;
                    sum[2] += p & 255;
                }
            for (int c = 0; c < 3; c++) out->rgb[(y * out->w + x) * 3 + c] = (unsigned char)(sum[c] / (SCALE * SCALE));
        }
}

static double difference(const Small *a, const Small *b) {
    long differing = 0, n = (long)a->w * a->h;
    for (long i = 0; i < n; i++)
        for (int c = 0; c < 3; c++)
            if (abs(a->rgb[i * 3 + c] - b->rgb[i * 3 + c]) > TOLERANCE) {
                differing++;
                break;
            }
    return (double)differing / (double)n;
}

static int same(const Small *a, const Small *b) { return memcmp(a->rgb, b->rgb, (size_t)a->w * a->h * 3) == 0; }

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    dpy = XOpenDisplay(NULL);
    if (!dpy || !XShmQueryExtension(dpy) || DefaultDepth(dpy, DefaultScreen(dpy)) != 24) return 3;
    int screen = DefaultScreen(dpy);
    sw = DisplayWidth(dpy, screen);
    sh = DisplayHeight(dpy, screen);
    image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), (unsigned)DefaultDepth(dpy, screen), ZPixmap, NULL,
                            &shm, (unsigned)sw, (unsigned)sh);
    shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
    shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, NULL); /* gone once both sides detach */

    Small last = {sw / SCALE, sh / SCALE, NULL}, cur = last;
    last.rgb = malloc((size_t)last.w * last.h * 3);
    cur.rgb = malloc((size_t)cur.w * cur.h * 3);
    grab(&last);
    if (strcmp(argv[1], "count") == 0) {
        const int64_t end = now_ns() + (int64_t)atol(argv[2]) * 1000000;
        long pictures = 0, samples = 0;
        while (now_ns() < end) {
            grab(&cur);
            samples++;
            if (!same(&cur, &last)) {
                pictures++;
                Small t = last;
                last = cur;
                cur = t;
            }
        }
        printf("%ld %ld\n", pictures, samples);
        return 0;
    }
    if (argc != 4) return 2;
    const int64_t start = atoll(argv[1]);
    const int64_t max_ns = (int64_t)atol(argv[2]) * 1000000, quiet_ns = (int64_t)atol(argv[3]) * 1000000;
    enum { KEPT = 600 };
    static Small kept[KEPT];
    static double at[KEPT];
    int n = 0;
    int64_t changed = 0;
    for (;;) {
        grab(&cur);
        const int64_t t = now_ns();
        if (!same(&cur, &last)) {
            changed = t;
            if (n < KEPT) {
                kept[n] = (Small){cur.w, cur.h, malloc((size_t)cur.w * cur.h * 3)};
                memcpy(kept[n].rgb, cur.rgb, (size_t)cur.w * cur.h * 3);
                at[n++] = (double)(t - start) / 1e6;
            }
            Small s = last;
            last = cur;
            cur = s;
        }
        if (t - start > max_ns || (changed && t - changed > quiet_ns)) break;
    }
    for (int i = 0; i < n; i++) printf("%.1f %.5f\n", at[i], difference(&kept[i], &last));
    XShmDetach(dpy, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(dpy);
    return 0;
}
