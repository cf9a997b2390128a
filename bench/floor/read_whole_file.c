/* The floor the loaders are measured against: read a whole file into freshly
 * allocated memory (every page of it touched once, as a loader's arrays
 * are), then free it. With --write OUT BYTES it then also writes BYTES of
 * fresh memory to OUT the way the converter's outputs are made durable
 * (a temporary file beside it, fsync, rename): the floor of a conversion;
 * --write-unsynced does the same without the fsync.
 * Usage: read_whole_file FILE [--write|--write-unsynced OUT BYTES]
 * Exits with 1 when the file cannot be read or written. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int read_all(const char *name) {
  int fd = open(name, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(name);
    return 1;
  }
  size_t size = (size_t)st.st_size;
  char *bytes = malloc(size ? size : 1);
  if (!bytes) return 1;
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n <= 0) {
      perror(name);
      return 1;
    }
    got += (size_t)n;
  }
  close(fd);
  /* The sum keeps the compiler from dropping the buffer. */
  unsigned sum = 0;
  for (size_t i = 0; i < size; i += 4096) sum += (unsigned char)bytes[i];
  free(bytes);
  return sum == 0xFFFFFFFFu;
}

static int write_all(const char *name, size_t size, int sync) {
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.floor-XXXXXX", name);
  int fd = mkstemp(temporary);
  if (fd < 0) {
    perror(temporary);
    return 1;
  }
  char *bytes = malloc(size ? size : 1);
  if (!bytes) return 1;
  memset(bytes, 'k', size);
  size_t put = 0;
  while (put < size) {
    ssize_t n = write(fd, bytes + put, size - put);
    if (n <= 0) {
      perror(temporary);
      return 1;
    }
    put += (size_t)n;
  }
  free(bytes);
  if ((sync && fsync(fd) != 0) || close(fd) != 0 || rename(temporary, name) != 0) {
    perror(name);
    unlink(temporary);
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  const int writes = argc == 5 && (strcmp(argv[2], "--write") == 0 || strcmp(argv[2], "--write-unsynced") == 0);
  if (argc != 2 && !writes) {
    fprintf(stderr, "usage: read_whole_file FILE [--write|--write-unsynced OUT BYTES]\n");
    return 2;
  }
  if (read_all(argv[1]) != 0) return 1;
  if (writes && write_all(argv[3], (size_t)strtoull(argv[4], NULL, 10), strcmp(argv[2], "--write") == 0) != 0)
    return 1;
  return 0;
}
