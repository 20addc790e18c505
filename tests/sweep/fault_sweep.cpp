// The fault sweep: the real program run under strace with one fault
// injected at a time, an errno or a signal delivered at the Nth call of each
// system call it makes in a whole session (3.7 Enter, space, 7 Enter, q), on
// a pseudo-terminal, through a pipe, with the keys on a pseudo-terminal
// while standard output goes to a file (the entry shown on the terminal) or
// into a pipe whose reader stalls for a while, and on a dumb terminal; and
// in the script forms (frequencies as arguments, the table from standard
// input), each run checked against the rules of the program's surroundings:
//
//   - every run ends within a few seconds;
//   - EINTR, EAGAIN, SIGWINCH and SIGCONT change nothing: the same status,
//     the same screen (the same bytes through a pipe);
//   - another errno ends as without the fault, or with status 1 and one
//     line on standard error (141 for EPIPE on a write);
//   - an ending signal ends with 128 + n, or with the status of an end
//     already under way and all of its output;
//   - never status 0 with other output than without the fault;
//   - on the terminal, the modes as before, and, where the terminal still
//     takes output, the cursor shown and the colours reset; through a pipe
//     and in the file, never an escape byte.
//
// The calls the dynamic loader makes before the program's first own call
// (fcntl on descriptor 0) are left out (the loader's failures are status
// 127), and so are brk, mmap and their kin (memory limits have a test of
// their own), exit_group and the signal return.
//
// The sessions after the first three sample fewer occurrences of each call
// (--sample-more; the stalled session, whose every run waits for its
// reader, two fewer, and only of write and poll), which keeps the sweep's
// time reasonable.
//
//   fault_sweep BINARY [--jobs N] [--sample N] [--sample-more N]
//               [--mode pty|pipe|echo|stalled|dumb|arguments|table]
//
// Prints the figures (system calls, occurrences, faults, runs, violations)
// and each violation; exits 1 when there is any.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_pages.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/worker_pool.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPtyKeys = "3.7\r 7\rq";
constexpr const char* kPipeKeys = "3.7\n 7\nq";
constexpr const char* kTableLines = "3.7\n7\n";
// What the stalled reader finds before the pages: as much as the pipe holds.
constexpr int kStalledPipeFill = 65536;

// The errno values a call can give for the program's arguments (its manual
// page's list, less those the arguments rule out, such as ENOTTY for an
// ioctl on a terminal), EINTR always first.
const std::map<std::string, std::vector<std::string>> kErrnos = {
    {"read", {"EINTR", "EAGAIN", "EIO", "EBADF", "EINVAL", "EFAULT"}},
    {"write",
     {"EINTR", "EAGAIN", "EIO", "EBADF", "ENOSPC", "EPIPE", "EFBIG", "EDQUOT", "EINVAL", "EFAULT"}},
    {"poll", {"EINTR", "ENOMEM", "EFAULT", "EINVAL"}},
    {"ioctl", {"EINTR", "EIO", "EBADF", "EINVAL", "EFAULT"}},
    {"fcntl", {"EINTR", "EBADF", "EINVAL"}},
    {"openat", {"EINTR", "EACCES", "EMFILE", "ENFILE", "ENOMEM"}},
    {"newfstatat", {"EINTR", "EBADF", "EFAULT", "ENOMEM", "EOVERFLOW"}},
    {"fstat", {"EINTR", "EBADF", "EFAULT", "ENOMEM", "EOVERFLOW"}},
    {"rt_sigaction", {"EINTR", "EFAULT", "EINVAL"}},
    {"rt_sigprocmask", {"EINTR", "EFAULT", "EINVAL"}},
    {"pipe2", {"EINTR", "EMFILE", "ENFILE", "EFAULT"}},
    {"lseek", {"EINTR", "EBADF", "EINVAL", "ESPIPE", "EOVERFLOW"}},
    {"close", {"EINTR", "EBADF", "EIO"}},
    {"dup2", {"EINTR", "EBADF", "EBUSY", "EMFILE"}},
    {"dup3", {"EINTR", "EBADF", "EBUSY", "EMFILE"}},
    {"uname", {"EINTR", "EFAULT"}},
};
const std::vector<std::string> kDefaultErrnos = {"EINTR", "EINVAL"};

// The signals delivered on entry of a call.
const std::vector<std::pair<std::string, int>> kSignals = {
    {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},     {"SIGINT", SIGINT},
    {"SIGUSR1", SIGUSR1}, {"SIGWINCH", SIGWINCH}, {"SIGCONT", SIGCONT},
};

const std::set<std::string> kLeftOut = {
    "brk",        "mmap", "munmap",       "mprotect",        "mremap",
    "exit_group", "exit", "rt_sigreturn", "restart_syscall", "execve",
};

enum class Mode { kPty, kPipe, kEcho, kStalled, kDumb, kArguments, kTable };

constexpr Mode kModes[] = {Mode::kPty,  Mode::kPipe,      Mode::kEcho, Mode::kStalled,
                           Mode::kDumb, Mode::kArguments, Mode::kTable};

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::kPty: return "pty";
    case Mode::kPipe: return "pipe";
    case Mode::kEcho: return "echo";
    case Mode::kStalled: return "stalled";
    case Mode::kDumb: return "dumb";
    case Mode::kArguments: return "arguments";
    case Mode::kTable: return "table";
  }
  return "";
}

// Whether the session's keys come from a terminal (its modes are checked).
bool on_terminal(Mode mode) {
  return mode == Mode::kPty || mode == Mode::kEcho || mode == Mode::kStalled || mode == Mode::kDumb;
}

// Whether the output of the session is drawn (escape bytes allowed).
bool drawn(Mode mode) { return mode == Mode::kPty; }

struct Fault {
  std::string call;
  int occurrence;
  std::string what;  // an errno name or a signal name
  bool signal;
  int signal_number;
};

// What one run left.
struct Outcome {
  bool ended = false;
  int status = -1;  // exit status, or 128 + the signal that killed it
  std::string out;  // the screen (pty) or the bytes (pipe)
  std::string err;
  bool modes_restored = true;
  bool handed_back = true;  // cursor shown, colours reset (pty)
};

std::string strace_path() { return "/usr/bin/strace"; }

std::vector<std::string> strace_argv(const std::string& binary,
                                     const std::vector<std::string>& extra,
                                     const std::string& trace_file) {
  std::vector<std::string> argv = {strace_path(), "-qq", "-o", trace_file};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(binary);
  return argv;
}

std::string screen_of(const test_support::PtySession& session) {
  std::string screen;
  for (int row = 1; row <= session.rows(); ++row) screen += session.row_text(row) + "\n";
  return screen;
}

// Where a pty session's standard output goes.
enum class PtyOutput {
  kTerminal,  // the terminal itself
  kDumb,      // the terminal itself, TERM=dumb
  kFile,      // `err_file`.out
  kStalled,   // a pipe, full at the start, whose reader sleeps a while and then
              // copies it to `err_file`.out
};

// A pty session: the keys typed once raw input is on (or the program ends
// first), standard error into `err_file`; with output into `err_file`.out,
// that file's bytes are the outcome's output.
Outcome run_pty(const std::vector<std::string>& argv, const std::string& err_file,
                PtyOutput output = PtyOutput::kTerminal) {
  std::string command = "exec";
  for (std::size_t i = 0; i < argv.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
  command += " 2>\"$0\"";
  const bool output_to_file = output == PtyOutput::kFile || output == PtyOutput::kStalled;
  if (output == PtyOutput::kFile) command += " >\"$0.out\"";
  if (output == PtyOutput::kDumb) command = "TERM=dumb " + command;
  std::string shell_name = "/bin/sh";
  if (output == PtyOutput::kStalled) {
    // bash for pipefail: the program's status, not the reader's.
    shell_name = "/bin/bash";
    command = "set -o pipefail; { head -c " + std::to_string(kStalledPipeFill) + " /dev/zero; " +
              command + "; } | { sleep 0.2; cat > \"$0.out\"; }";
  }
  std::vector<std::string> shell = {shell_name, "-c", command, err_file};
  shell.insert(shell.end(), argv.begin(), argv.end());
  Outcome outcome;
  test_support::PtySession session(shell);
  const bool raw = session.wait_until(
      "raw input",
      [&] {
        const std::optional<termios> modes = session.termios_now();
        return (modes && (modes->c_lflag & ECHO) == 0) ||
               session.wait_exit(0ms) != test_support::ExitStatus::still_running();
      },
      5s);
  if (raw && session.wait_exit(0ms) == test_support::ExitStatus::still_running())
    session.type(kPtyKeys);
  const test_support::ExitStatus status = session.wait_exit(5s);
  outcome.ended = status != test_support::ExitStatus::still_running();
  if (status.kind == test_support::ExitStatus::Kind::kExited) outcome.status = status.value;
  if (status.kind == test_support::ExitStatus::Kind::kSignalled)
    outcome.status = 128 + status.value;
  // The entry shown on the terminal depends on when the keys arrive: only
  // the file's pages are compared.
  outcome.out = screen_of(session);
  if (output_to_file) {
    std::ifstream out(err_file + ".out", std::ios::binary);
    outcome.out.assign(std::istreambuf_iterator<char>(out), {});
  }
  const std::optional<termios> now = session.termios_now();
  outcome.modes_restored =
      now && test_support::termios_differences(session.initial_termios(), *now).empty();
  const test_support::TerminalCell pen = session.pen();
  outcome.handed_back = session.cursor_visible() && pen.fg == -1 && pen.bg == -1;
  std::ifstream err(err_file);
  outcome.err.assign(std::istreambuf_iterator<char>(err), {});
  return outcome;
}

// A run with standard input and output on pipes.
Outcome run_pipe(const std::vector<std::string>& argv, const char* input = kPipeKeys) {
  test_support::RunOptions options;
  options.input = input;
  options.deadline = 6s;
  const test_support::PipeRun piped = test_support::run_on_pipes(argv, options);
  Outcome outcome;
  outcome.ended = piped.ended_in_time;
  outcome.out = piped.run.out;
  outcome.err = piped.run.err;
  if (!outcome.ended) return outcome;
  const test_support::ExitStatus status = piped.run.status;
  outcome.status =
      status.kind == test_support::ExitStatus::Kind::kSignalled ? 128 + status.value : status.value;
  return outcome;
}

// The program's arguments in each session.
std::vector<std::string> with_arguments(Mode mode, std::vector<std::string> argv) {
  if (mode == Mode::kArguments) argv.insert(argv.end(), {"3.7", "7"});
  if (mode == Mode::kTable) argv.push_back("--table");
  return argv;
}

Outcome run(Mode mode, const std::vector<std::string>& program, const std::string& scratch) {
  const std::vector<std::string> argv = with_arguments(mode, program);
  switch (mode) {
    case Mode::kPty: return run_pty(argv, scratch + ".err");
    case Mode::kPipe: return run_pipe(argv);
    case Mode::kEcho: return run_pty(argv, scratch + ".err", PtyOutput::kFile);
    case Mode::kStalled: return run_pty(argv, scratch + ".err", PtyOutput::kStalled);
    case Mode::kDumb: return run_pty(argv, scratch + ".err", PtyOutput::kDumb);
    case Mode::kArguments: return run_pipe(argv, "");
    case Mode::kTable: return run_pipe(argv, kTableLines);
  }
  return {};
}

// Whether a traced line is the program's first own call: the calculator
// looks at descriptor 0 first, the script forms read or write their
// streams first.
bool first_own_call(const std::string& line) {
  return line.rfind("fcntl(0, F_GETFD", 0) == 0 || line.rfind("write(1,", 0) == 0 ||
         line.rfind("read(0,", 0) == 0;
}

// The calls of the program after the loader's, with how often each comes,
// from a traced run without a fault.
std::map<std::string, int> program_calls(Mode mode, const std::string& binary,
                                         const std::string& scratch) {
  const std::string trace = scratch + ".trace";
  run(mode, strace_argv(binary, {"-e", "trace=all"}, trace), scratch);
  std::ifstream in(trace);
  std::map<std::string, int> all;  // from the process start: strace counts so
  std::map<std::string, int> first_own;
  bool own = false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line[0] == '+' || line[0] == '-') continue;
    const std::string name = line.substr(0, paren);
    if (name.empty() || name.find(' ') != std::string::npos) continue;
    ++all[name];
    if (!own && first_own_call(line)) own = true;
    if (own && first_own.count(name) == 0) first_own[name] = all[name];
  }
  std::map<std::string, int> calls;  // name -> first own occurrence * 1000 + last
  for (const auto& [name, first] : first_own) {
    if (kLeftOut.count(name) == 0) calls[name] = first * 1000 + all[name];
  }
  return calls;
}

std::vector<Fault> plan(const std::map<std::string, int>& calls, int sample, int& occurrences) {
  std::vector<Fault> faults;
  occurrences = 0;
  for (const auto& [name, range] : calls) {
    const int first = range / 1000;
    const int last = range % 1000;
    std::vector<int> picked;
    const int count = last - first + 1;
    if (count <= sample) {
      for (int n = first; n <= last; ++n) picked.push_back(n);
    } else {
      for (int i = 0; i < sample; ++i) picked.push_back(first + i * (count - 1) / (sample - 1));
    }
    occurrences += static_cast<int>(picked.size());
    const auto found = kErrnos.find(name);
    const std::vector<std::string>& errnos =
        found != kErrnos.end() ? found->second : kDefaultErrnos;
    for (const int n : picked) {
      for (const std::string& e : errnos) faults.push_back({name, n, e, false, 0});
      for (const auto& [s, number] : kSignals) faults.push_back({name, n, s, true, number});
    }
  }
  return faults;
}

// Returns what the run did against the rules; empty when it kept them.
std::string violation(Mode mode, const Fault& fault, const Outcome& outcome, const Outcome& clean) {
  if (!outcome.ended) return "did not end";
  if (outcome.status == 127) return "";  // the loader's own failure
  std::string broken;
  const bool same = outcome.status == clean.status && outcome.out == clean.out;
  const bool harmless = fault.what == "EINTR" || fault.what == "EAGAIN" ||
                        fault.what == "SIGWINCH" || fault.what == "SIGCONT";
  const bool one_line =
      std::count(outcome.err.begin(), outcome.err.end(), '\n') == 1 && outcome.err.back() == '\n';
  if (harmless) {
    if (!same) broken += "not as without the fault; ";
  } else if (fault.signal) {
    if (outcome.status != 128 + fault.signal_number && !same) broken += "signal end wrong; ";
  } else if (!same) {
    const bool pipe_end = fault.what == "EPIPE" && fault.call == "write" && outcome.status == 141;
    if (!pipe_end && !(outcome.status == 1 && one_line)) broken += "failure not reported; ";
  }
  if (outcome.status == 0 && outcome.out != clean.out) broken += "status 0 with other output; ";
  if (on_terminal(mode)) {
    if (!outcome.modes_restored) broken += "modes not restored; ";
    const bool output_failed = fault.call == "write" && !fault.signal && outcome.status != 0;
    if (!outcome.handed_back && !output_failed) broken += "cursor or colours not handed back; ";
  }
  if (!drawn(mode) && outcome.out.find('\x1b') != std::string::npos) {
    broken += "an escape byte in plain output; ";
  }
  return broken;
}

std::string describe(const Outcome& o) {
  std::string err;
  for (const char c : o.err) err += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::ostringstream text;
  text << "status " << o.status << ", stderr " << (err.empty() ? "empty" : "'" + err + "'");
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: fault_sweep BINARY [--jobs N] [--sample N] [--sample-more N]\n"
                 "                   [--mode pty|pipe|echo|stalled|dumb|arguments|table]\n");
    return 2;
  }
  const std::string binary = argv[1];
  int jobs = 4;
  int sample = 25;
  int sample_more = 5;
  std::vector<Mode> modes(std::begin(kModes), std::end(kModes));
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--jobs") jobs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--sample") sample = std::max(2, std::atoi(argv[i + 1]));
    if (option == "--sample-more") sample_more = std::max(2, std::atoi(argv[i + 1]));
    if (option == "--mode") {
      for (const Mode mode : kModes) {
        if (mode_name(mode) == std::string(argv[i + 1])) modes = {mode};
      }
    }
  }
  char scratch_dir[] = "/tmp/bobtale-sweep-XXXXXX";
  if (mkdtemp(scratch_dir) == nullptr) return 2;
  int total_violations = 0;
  int total_runs = 0;
  for (const Mode mode : modes) {
    const char* mode_name = ::mode_name(mode);
    const std::string base = std::string(scratch_dir) + "/" + mode_name;
    const Outcome clean = run(mode, strace_argv(binary, {"-e", "trace=none"}, "/dev/null"), base);
    if (!clean.ended || clean.status != 0) {
      // No tracing here (ptrace refused, say): nothing can be swept.
      std::printf("fault sweep (%s): the program does not run under strace (%s)\n", mode_name,
                  describe(clean).c_str());
      return 77;
    }
    std::map<std::string, int> calls = program_calls(mode, binary, base);
    // The stalled session, whose every run waits for its reader, sweeps the
    // calls that meet the stall: the writes and the waits for room.
    if (mode == Mode::kStalled)
      std::erase_if(calls,
                    [](const auto& call) { return call.first != "write" && call.first != "poll"; });
    int occurrences = 0;
    const bool first_three = mode == Mode::kPty || mode == Mode::kPipe || mode == Mode::kEcho;
    // Each run of the stalled session waits for its reader: fewer still.
    const int mode_sample = first_three              ? sample
                            : mode == Mode::kStalled ? std::max(2, sample_more - 2)
                                                     : sample_more;
    const std::vector<Fault> faults = plan(calls, mode_sample, occurrences);
    std::set<std::string> kinds;
    for (const Fault& f : faults) kinds.insert(f.what);
    // Workers, each a slice of the runs; a run's report is its violation.
    test_support::WorkerResults results;
    const bool ran = test_support::run_in_workers(
        faults.size(), jobs,
        [&](std::size_t i, int worker) {
          const Fault& f = faults[i];
          const std::string inject = "inject=" + f.call + ":" + (f.signal ? "signal=" : "error=") +
                                     f.what + ":when=" + std::to_string(f.occurrence);
          const Outcome o =
              run(mode, strace_argv(binary, {"-e", "trace=" + f.call, "-e", inject}, "/dev/null"),
                  base + "." + std::to_string(worker));
          const std::string broken = violation(mode, f, o, clean);
          if (broken.empty()) return std::string();
          return std::string(mode_name) + " " + f.call + " #" + std::to_string(f.occurrence) + " " +
                 f.what + ": " + broken + "(" + describe(o) + ")\n";
        },
        results);
    if (!ran) return 2;
    const int runs = results.runs;
    const int violations = static_cast<int>(results.reports.size());
    std::vector<std::string> lines = std::move(results.reports);
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
    std::printf(
        "fault sweep (%s): %zu system calls, %d occurrences, %zu faults, %d runs, %d "
        "violations; without a fault: status %d\n",
        mode_name, calls.size(), occurrences, kinds.size(), runs, violations, clean.status);
    std::string names;
    for (const auto& [name, range] : calls) names += " " + name;
    std::printf("  calls:%s\n", names.c_str());
    std::fflush(stdout);
    total_runs += runs;
    total_violations += violations;
    if (runs != static_cast<int>(faults.size())) {
      std::printf("  %zu runs planned, %d done\n", faults.size(), runs);
      ++total_violations;
    }
  }
  std::string remove = std::string("rm -rf ") + scratch_dir;
  (void)!std::system(remove.c_str());
  std::printf("fault sweep: %d runs, %d violations\n", total_runs, total_violations);
  return total_violations == 0 ? 0 : 1;
}
