/* Counts a program's frames from outside: preloaded (LD_PRELOAD), it wraps
 * glXSwapBuffers and keeps one line in the file named by SWAPCOUNT_FILE up to
 * date on every swap:
 *   frames N first_ns T warm_frames N warm_ns T last_ns T startup_ns T
 *   cpu_first_ns C cpu_warm_ns C cpu_last_ns C
 * Times are CLOCK_MONOTONIC nanoseconds. warm_* is the first swap at least
 * SWAPCOUNT_WARMUP seconds (default 1) after the first one, so that a frame
 * rate can be taken over warm_ns..last_ns. startup_ns is the first swap's
 * time less SWAPCOUNT_T0, which the bench launcher sets just before exec.
 * cpu_* is the process's CPU time (user and system, all its threads, from
 * getrusage) as the first, the warm and the last swap return, so that the
 * CPU time per frame can be taken over the same swaps as the frame rate. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static void (*realSwap)(Display*, GLXDrawable);
static int out = -1;
static long long frames, warmFrames;
static long long firstNs, warmNs, lastNs, startupNs = -1;
static long long warmupNs = 1000000000LL;
static long long cpuFirstNs, cpuWarmNs, cpuLastNs;

static long long now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long cpuNs(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return ((long long)u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000000LL
        + ((long long)u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1000LL;
}

static void start(void)
{
    const char* path = getenv("SWAPCOUNT_FILE");
    const char* warmup = getenv("SWAPCOUNT_WARMUP");
    const char* t0 = getenv("SWAPCOUNT_T0");
    /* ISO C has no cast from object to function pointer: copy the bytes. */
    void* symbol = dlsym(RTLD_NEXT, "glXSwapBuffers");
    memcpy(&realSwap, &symbol, sizeof realSwap);
    if (path)
        out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (warmup)
        warmupNs = (long long)(atof(warmup) * 1e9);
    firstNs = now();
    if (t0)
        startupNs = firstNs - atoll(t0);
}

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    if (!realSwap)
        start();
    if (realSwap)
        realSwap(display, drawable);
    ++frames;
    lastNs = now();
    cpuLastNs = cpuNs();
    if (frames == 1)
        cpuFirstNs = cpuLastNs;
    if (warmNs == 0 && lastNs - firstNs >= warmupNs) {
        warmNs = lastNs;
        warmFrames = frames;
        cpuWarmNs = cpuLastNs;
    }
    if (out >= 0) {
        char line[400];
        const int n = snprintf(line, sizeof line,
            "frames %lld first_ns %lld warm_frames %lld warm_ns %lld last_ns %lld startup_ns %lld "
            "cpu_first_ns %lld cpu_warm_ns %lld cpu_last_ns %lld\n",
            frames, firstNs, warmFrames, warmNs, lastNs, startupNs, cpuFirstNs, cpuWarmNs, cpuLastNs);
        /* Padded to a fixed length so that a shorter line leaves no tail. */
        char padded[400];
        snprintf(padded, sizeof padded, "%-320.*s\n", n - 1, line);
        if (pwrite(out, padded, 321, 0) < 0) {
            close(out);
            out = -1;
        }
    }
}
