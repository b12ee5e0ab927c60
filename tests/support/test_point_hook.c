/* Holds a program at one of its test points (engine/sources/test_point.h) so that a test can send it
 * a signal exactly there. Built as a shared library that the test loads into the program with
 * LD_PRELOAD; the program calls murmel_test_point at each point. Set by the environment:
 *
 *   MURMEL_TEST_POINT      the point to hold at, the first time any thread reaches it
 *   MURMEL_TEST_POINT_DIR  a folder: on reaching the point the hook creates "reached" in it,
 *                          then waits until "resume" exists there (at most 60 s)
 *   MURMEL_TEST_NO_NAMELESS  when "1", the point "safe-file-nameless" answers 1: the program
 *                          behaves as on a file system without nameless temporary files
 *
 * Only system calls: the point may be reached with signals blocked or inside a section that a
 * signal handler waits for. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int g_held = 0;

static int Exists(const char* path) {
    return access(path, F_OK) == 0;
}

int murmel_test_point(const char* name) {
    const char* no_nameless = getenv("MURMEL_TEST_NO_NAMELESS");
    if (strcmp(name, "safe-file-nameless") == 0)
        return no_nameless != NULL && strcmp(no_nameless, "1") == 0 ? 1 : 0;
    const char* wanted = getenv("MURMEL_TEST_POINT");
    const char* dir = getenv("MURMEL_TEST_POINT_DIR");
    if (wanted == NULL || dir == NULL || strcmp(name, wanted) != 0) return 0;
    if (__atomic_exchange_n(&g_held, 1, __ATOMIC_SEQ_CST) != 0) return 0;

    char reached[4096];
    char resume[4096];
    snprintf(reached, sizeof reached, "%s/reached", dir);
    snprintf(resume, sizeof resume, "%s/resume", dir);
    const int fd = open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    for (int waited = 0; waited < 60000 && !Exists(resume); ++waited) {
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    return 0;
}
