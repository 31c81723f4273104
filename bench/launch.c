/* launch PROGRAM [ARGS...]: notes the time (CLOCK_MONOTONIC nanoseconds) in
 * SWAPCOUNT_T0 and execs the program, so that the preloaded swap counter can
 * tell the time from exec to the first drawn frame. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: launch PROGRAM [ARGS...]\n");
        return 2;
    }
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char value[32];
    snprintf(value, sizeof value, "%lld", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    setenv("SWAPCOUNT_T0", value, 1);
    execv(argv[1], argv + 1);
    perror("launch");
    return 127;
}
