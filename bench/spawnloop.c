/* spawnloop [-o FILE] N PROGRAM [ARG...]
 *
 * Starts PROGRAM N times, one after the other, with posix_spawn and waits
 * for each. Prints one line: the seconds the N runs took together, the
 * largest peak resident size of a child in KiB (the child's descendants
 * included), and the last child's exit code (128 + the signal's number when
 * a signal ended it). The children's standard output and error go to FILE,
 * by default /dev/null; their standard input is /dev/null.
 *
 * It stays small on purpose: a child started with posix_spawn counts the
 * resident size of its starter until it runs its own program. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

int main(int argc, char **argv) {
  const char *log = "/dev/null";
  int a = 1;
  if (argc > 2 && strcmp(argv[1], "-o") == 0) {
    log = argv[2];
    a = 3;
  }
  if (argc - a < 2) {
    fprintf(stderr, "usage: spawnloop [-o FILE] N PROGRAM [ARG...]\n");
    return 2;
  }
  long n = strtol(argv[a], NULL, 10);
  char **child = argv + a + 1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  long peak = 0;
  int code = 0;
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (long i = 0; i < n; ++i) {
    pid_t pid;
    int status;
    struct rusage ru;
    int err = posix_spawn(&pid, child[0], &fa, NULL, child, environ);
    if (err != 0) {
      fprintf(stderr, "spawnloop: %s: %s\n", child[0], strerror(err));
      return 1;
    }
    if (wait4(pid, &status, 0, &ru) != pid) {
      perror("spawnloop: wait4");
      return 1;
    }
    if (ru.ru_maxrss > peak) peak = ru.ru_maxrss;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  printf("%.9f %ld %d\n",
         (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9, peak, code);
  return 0;
}
