/* Holds a GLUT program to a display's refresh rate, as vertical sync does.
 * Preloaded (LD_PRELOAD), it wraps glutSwapBuffers: after the real swap it
 * sleeps until the next tick of a fixed grid on CLOCK_MONOTONIC, so the
 * program presents DISPLAY_RATE_HZ frames a second (default 60) on average,
 * without drift, and never more. A frame that misses its tick goes on at once
 * and the grid starts again from it: the frames after it keep the rate rather
 * than hurrying to catch up.
 *
 * With DISPLAY_RATE_FILE set, one line in that file is kept up to date on
 * every swap:
 *   swaps N first_ns T last_ns T
 * (CLOCK_MONOTONIC nanoseconds at the first and the latest swap), so that a
 * test can check the rate that the program really ran at. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void (*realSwap)(void);
static long long periodNs;
static long long nextTickNs;
static long long swaps, firstNs, lastNs;
static int out = -1;

static long long now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void start(void)
{
    const char* hz = getenv("DISPLAY_RATE_HZ");
    const char* path = getenv("DISPLAY_RATE_FILE");
    const double rate = hz ? atof(hz) : 60.0;
    /* ISO C has no cast from object to function pointer: copy the bytes. */
    void* symbol = dlsym(RTLD_NEXT, "glutSwapBuffers");
    memcpy(&realSwap, &symbol, sizeof realSwap);
    periodNs = (long long)(1e9 / (rate > 0.0 ? rate : 60.0));
    if (path)
        out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    nextTickNs = now();
}

static void sleepUntil(long long ns)
{
    const struct timespec t = {(time_t)(ns / 1000000000LL), (long)(ns % 1000000000LL)};
    /* An interrupted sleep resumes towards the same deadline. */
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
    }
}

static void record(void)
{
    char line[100];
    const int n = snprintf(line, sizeof line, "swaps %lld first_ns %lld last_ns %lld", swaps,
                           firstNs, lastNs);
    /* Padded to a fixed length so that a shorter line leaves no tail. */
    char padded[100];
    snprintf(padded, sizeof padded, "%-90.*s\n", n, line);
    if (pwrite(out, padded, 91, 0) < 0) {
        close(out);
        out = -1;
    }
}

void glutSwapBuffers(void)
{
    if (!realSwap)
        start();
    if (realSwap)
        realSwap();
    lastNs = now();
    if (swaps++ == 0)
        firstNs = lastNs;
    if (out >= 0)
        record();

    nextTickNs += periodNs;
    if (nextTickNs < lastNs) {
        nextTickNs = lastNs;
        return;
    }
    sleepUntil(nextTickNs);
}
