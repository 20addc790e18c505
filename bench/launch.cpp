// A small parent for the start-up and memory figures: forks, execs the
// program with the given standard input, waits for its end and writes the
// time from fork to end (ns), its peak resident memory (KiB, ru_maxrss) and
// its exit status to RESULT. Being tiny and statically linked, its child
// starts with almost nothing resident, so ru_maxrss is the program's own.
//
//   bobtale_launch RESULT STDIN PROGRAM [ARGUMENT...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bobtale_launch: %s: %s\n", what, std::strerror(errno));
  std::_Exit(127);
}

long long now_ns() {
  timespec t{};
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) fail("clock_gettime");
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bobtale_launch RESULT STDIN PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const int input = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (input < 0) fail(argv[2]);
  const long long started = now_ns();
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    if (dup2(input, STDIN_FILENO) < 0) fail("dup2");
    execvp(argv[3], argv + 3);
    fail(argv[3]);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4");
  }
  const long long ended = now_ns();
  FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) fail(argv[1]);
  std::fprintf(result, "%lld %ld %d\n", ended - started, usage.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  if (std::fclose(result) != 0) fail(argv[1]);
  return 0;
}
