/* Times two commands from outside, as a user waits for them: each run is
 * the wall time from just before the command is started to just after it
 * has been reaped, its output sent to /dev/null. The commands run in turn
 * (A B A B ...) so that a drift of the machine's speed hits both alike;
 * the median of each and the median of the pairwise ratios A/B are printed.
 * Usage: startup_timer RUNS COMMAND_A... -- COMMAND_B... */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Seconds one run of `argv` took; negative when it could not be run or did
 * not exit with 0. */
static double RunOnce(char** argv) {
  posix_spawn_file_actions_t actions;
  pid_t pid;
  int status = 0;
  double start, end;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  start = Now();
  if (posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  if (waitpid(pid, &status, 0) != pid) status = -1;
  end = Now();
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? end - start : -1;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double Median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, Compare);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
  int runs, split = -1, i;
  double *a, *b, *ratio;
  char **commandA, **commandB;
  for (i = 2; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) split = i;
  runs = argc > 1 ? atoi(argv[1]) : 0;
  if (runs < 1 || split < 3 || split + 1 >= argc) {
    fprintf(stderr, "usage: %s RUNS COMMAND_A... -- COMMAND_B...\n", argv[0]);
    return 2;
  }
  argv[split] = NULL;
  commandA = argv + 2;
  commandB = argv + split + 1;
  a = malloc(sizeof *a * (size_t)runs);
  b = malloc(sizeof *b * (size_t)runs);
  ratio = malloc(sizeof *ratio * (size_t)runs);
  if (!a || !b || !ratio) return 1;
  /* One run of each first, not counted: it brings the files into the cache. */
  if (RunOnce(commandA) < 0 || RunOnce(commandB) < 0) {
    fprintf(stderr, "%s: a command failed\n", argv[0]);
    return 1;
  }
  for (i = 0; i < runs; ++i) {
    a[i] = RunOnce(commandA);
    b[i] = RunOnce(commandB);
    if (a[i] < 0 || b[i] < 0) {
      fprintf(stderr, "%s: a command failed\n", argv[0]);
      return 1;
    }
    ratio[i] = a[i] / b[i];
  }
  printf("A median %.3f ms\nB median %.3f ms\nA/B median of the pairs %.2f\n", Median(a, runs) * 1e3,
         Median(b, runs) * 1e3, Median(ratio, runs));
  return 0;
}
