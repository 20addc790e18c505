// The runs of a test tool spread over forked workers: the explorer's seeds
// and the fault sweep's faults.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// What the workers did: the runs done, and the reports that were not empty
// (one a run at most), in the order the workers were read.
struct WorkerResults {
  int runs = 0;
  std::vector<std::string> reports;
};

// Runs `work(index, worker)` for every index below `count` in `jobs` forked
// workers, worker w taking the indexes w, w + jobs, ...; each run's report
// (empty for a run that found nothing) comes back through a pipe. A worker
// that dies leaves its remaining runs undone, which `runs` shows. Returns
// nothing when a pipe or a fork fails.
inline bool run_in_workers(std::size_t count, int jobs,
                           const std::function<std::string(std::size_t, int)>& work,
                           WorkerResults& results) {
  std::vector<std::pair<pid_t, int>> workers;
  for (int w = 0; w < jobs; ++w) {
    int result[2];
    if (pipe(result) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(result[0]);
      FILE* report = fdopen(result[1], "w");
      for (std::size_t i = static_cast<std::size_t>(w); i < count;
           i += static_cast<std::size_t>(jobs)) {
        const std::string text = work(i, w);
        // The report's length, then its bytes.
        std::fprintf(report, "%zu\n", text.size());
        std::fwrite(text.data(), 1, text.size(), report);
        std::fflush(report);
      }
      _exit(0);
    }
    close(result[1]);
    workers.push_back({pid, result[0]});
  }
  for (const auto& [pid, fd] : workers) {
    FILE* in = fdopen(fd, "r");
    std::size_t length = 0;
    // The length and its one line end (a format's "\n" would also take the
    // blanks a report begins with).
    while (std::fscanf(in, "%zu", &length) == 1 && std::fgetc(in) == '\n') {
      std::string text(length, '\0');
      if (std::fread(text.data(), 1, length, in) != length) break;
      ++results.runs;
      if (!text.empty()) results.reports.push_back(std::move(text));
    }
    std::fclose(in);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
  }
  return true;
}

}  // namespace test_support
