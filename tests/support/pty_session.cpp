#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the milliseconds left until the deadline, never below zero.
int milliseconds_until(Clock::time_point end) {
  // The cast drops fractions, so 0.6 ms left gives 0 and a poll with it returns at once; the
  // waiting loops then look at the clock again.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  if (left < 0) return 0;
  return static_cast<int>(left);
}

// Appends one code point as UTF-8.
void append_utf8(std::string& out, uint32_t code_point) {
  // The lead byte tells the length and each following byte carries six bits. U+2500 takes the
  // three-byte branch: 0xE0 | 2, 0x80 | 0x14 and 0x80 | 0 give E2 94 80.
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Returns the palette index of an indexed colour, or -1 for a default or RGB colour.
int palette_index(const VTermColor& colour) {
  // libvterm flags a default colour in addition to its indexed or RGB kind, so the default has to
  // be tested before the index is trusted.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

// `user` is the session registered in start. The position counts from 0 and is passed on
// unchanged, while cell and row_text take rows and columns from 1.
int on_move_cursor(VTermPos pos, VTermPos, int visible, void* user) {
  static_cast<PtySession*>(user)->on_cursor_moved(pos.row, pos.col, visible != 0);
  return 1;
}

// The return value matters: on 0 libvterm would not store the new property value.
int on_set_property(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->on_cursor_visible(value->boolean != 0);
  if (prop == VTERM_PROP_ALTSCREEN) session->on_alternate_screen(value->boolean != 0);
  return 1;
}

// Answers to the program's queries are dropped: the terminal says nothing back.
void discard_output(const char*, size_t, void*) {}

// Only the cursor and the properties are followed; every other callback
// (libvterm's versions differ in how many there are) stays empty.
const VTermScreenCallbacks kScreenCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.movecursor = on_move_cursor;
  callbacks.settermprop = on_set_property;
  return callbacks;
}();

// Puts the child's signal handling back to the defaults a shell gives its commands.
void reset_child_signals() {
  // The blocked mask and ignored signals both survive fork and exec. Without this the program
  // would inherit the test process's settings, such as the SIGPIPE that run_on_pipes ignores.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD,
                     SIGWINCH, SIGCONT}) {
    std::signal(signal, SIG_DFL);
  }
}

// The exclusive or leaves just the bits that changed: 10 expected and 2 found print as 012, 02 and
// differing bits 010. std::oct stays in force for the later numbers.
std::string flags_text(const char* name, unsigned long expected, unsigned long actual) {
  std::ostringstream out;
  out << name << ": expected 0" << std::oct << expected << ", got 0" << actual
      << " (differing bits 0" << (expected ^ actual) << ")\n";
  return out.str();
}

// The job the session leader waits for; read by its hang-up handler.
volatile pid_t session_job = -1;

// As a shell's fg of a running job: the terminal to the job, and no signal
// (a shell continues only a stopped job).
void foreground_job(int) {
  // The job's pid serves as its group id too, because lead_session makes it the leader of its own
  // group.
  if (session_job > 0) tcsetpgrp(STDIN_FILENO, session_job);
}

// Passes a hang-up of the terminal on to the job, as a shell does.
void forward_hang_up(int) {
  if (session_job > 0) {
    // The negative pid addresses the whole group. SIGCONT follows so that a stopped job wakes and
    // can act on the hang-up.
    kill(-session_job, SIGHUP);
    kill(-session_job, SIGCONT);
  }
}

// Waits, in the child before the program starts, until the terminal has queued `count`
// typed bytes on its input; after 5 s the program starts all the same (and the test fails).
void await_queued_input(std::size_t count) {
  // Each round sleeps about 1 ms, so 5000 rounds make up the limit. In canonical mode FIONREAD
  // counts finished lines only, and a count of 0 returns without waiting.
  for (int waited_ms = 0; count > 0 && waited_ms < 5000; ++waited_ms) {
    int queued = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued >= static_cast<int>(count)) return;
    usleep(1000);
  }
}

// Runs in the child of forkpty: starts the program in a process group of its own, in the
// foreground of the terminal, once `typed_ahead` typed bytes are queued, reports its pid on
// report_fd, and ends as the program ends.
[[noreturn]] void lead_session(char* const* args, int report_fd, bool takes_terminal_on_stop,
                               std::size_t typed_ahead) {
  pid_t job = fork();
  if (job == 0) {
    close(report_fd);
    // Both sides call setpgid, here and in the leader, because either may run first; the group has
    // to exist before tcsetpgrp names it.
    setpgid(0, 0);
    // A process outside the foreground gets SIGTTOU for tcsetpgrp unless it blocks it.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
    tcsetpgrp(STDIN_FILENO, getpid());
    // The signal mask survives exec, so SIGTTOU is unblocked again before the program starts.
    sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    await_queued_input(typed_ahead);
    execvp(args[0], args);
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  if (job < 0) _exit(126);
  setpgid(job, job);
  // Set before the handlers are installed, since they do nothing while it is not positive.
  session_job = job;
  struct sigaction hang_up {};
  hang_up.sa_handler = forward_hang_up;
  sigaction(SIGHUP, &hang_up, nullptr);
  struct sigaction fg {};
  fg.sa_handler = foreground_job;
  sigaction(SIGUSR1, &fg, nullptr);
  // The leader changes the foreground from outside it: SIGTTOU must not stop it.
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
  // The pid is reported after the handlers are in place. Once the test has read it, a SIGUSR1
  // reaches foreground_job instead of ending the leader by default.
  ssize_t written = write(report_fd, &job, sizeof job);
  (void)written;
  close(report_fd);

  int wait_status = 0;
  for (;;) {
    // With WUNTRACED a stop of the job returns here as well, and the leader takes the terminal
    // back below as a shell would. Without it a stop passes unnoticed and the job keeps the
    // foreground.
    const pid_t r = waitpid(job, &wait_status, takes_terminal_on_stop ? WUNTRACED : 0);
    if (r < 0) {
      // The two handlers are installed without SA_RESTART, so a hang-up or a foreground request
      // interrupts the wait; it is simply resumed.
      if (errno != EINTR) _exit(126);
      continue;
    }
    if (!WIFSTOPPED(wait_status)) break;
    tcsetpgrp(STDIN_FILENO, getpgrp());
  }
  if (WIFEXITED(wait_status)) _exit(WEXITSTATUS(wait_status));
  // End by the same signal, so the parent sees what the program saw.
  int signal = WTERMSIG(wait_status);
  // A signal such as SIGQUIT would otherwise make the leader dump core on top of whatever the
  // program left.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // The leader may be catching or blocking this very signal, as it does SIGHUP and SIGTTOU, so
  // both are undone before it is raised. The final _exit is reached if the signal did not end the
  // process, for example with 128 + 15 = 143.
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), signal);
  _exit(128 + signal);
}

#if defined(SYS_poll)
// The system call a process sleeps in, from /proc/PID/syscall: its number
// and its arguments; nothing when it is in none ("running", or -1) or /proc
// cannot tell.
struct SleepingCall {
  long number = -1;
  unsigned long long arguments[6] = {};
};
std::optional<SleepingCall> sleeping_call(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  SleepingCall call;
  if (!(file >> call.number) || call.number < 0) return std::nullopt;
  for (unsigned long long& argument : call.arguments) {
    if (!(file >> std::hex >> argument)) return std::nullopt;
  }
  return call;
}
#endif

}  // namespace

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // pid (comm) state ...: the state follows the last ')'.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

bool process_asleep(pid_t pid) {
  if (process_state(pid) != 'S') return false;
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  // Unreadable (no /proc/PID/syscall): the state alone tells.
  if (!(file >> first)) return true;
  return first != "running" && first != "-1";
}

std::optional<int> process_poll_timeout_ms(pid_t pid) {
#if defined(SYS_poll)
  if (process_state(pid) != 'S') return std::nullopt;
  const std::optional<SleepingCall> call = sleeping_call(pid);
  if (!call || call->number != SYS_poll) return std::nullopt;
  return static_cast<int>(static_cast<std::uint32_t>(call->arguments[2]));
#else
  (void)pid;
  return std::nullopt;
#endif
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  switch (status.kind) {
    case ExitStatus::Kind::kRunning: return out << "still running";
    case ExitStatus::Kind::kExited: return out << "exited with status " << status.value;
    case ExitStatus::Kind::kSignalled:
      return out << "killed by signal " << status.value << " (" << strsignal(status.value) << ")";
  }
  return out;
}

// Returns an empty string when nothing differs. Comparing field by field gives each difference its
// own line, and bytes of padding play no part.
std::string termios_differences(const termios& expected, const termios& actual) {
  std::string out;
  if (expected.c_iflag != actual.c_iflag)
    out += flags_text("c_iflag", expected.c_iflag, actual.c_iflag);
  if (expected.c_oflag != actual.c_oflag)
    out += flags_text("c_oflag", expected.c_oflag, actual.c_oflag);
  if (expected.c_cflag != actual.c_cflag)
    out += flags_text("c_cflag", expected.c_cflag, actual.c_cflag);
  if (expected.c_lflag != actual.c_lflag)
    out += flags_text("c_lflag", expected.c_lflag, actual.c_lflag);
  if (expected.c_line != actual.c_line) out += flags_text("c_line", expected.c_line, actual.c_line);
  for (int i = 0; i < NCCS; ++i) {
    if (expected.c_cc[i] != actual.c_cc[i]) {
      out += "c_cc[" + std::to_string(i) + "]: expected " + std::to_string(expected.c_cc[i]) +
             ", got " + std::to_string(actual.c_cc[i]) + "\n";
    }
  }
  if (cfgetispeed(&expected) != cfgetispeed(&actual)) out += "input speed differs\n";
  if (cfgetospeed(&expected) != cfgetospeed(&actual)) out += "output speed differs\n";
  return out;
}

// Sets a complete, fixed state, with everything unnamed at zero, so the result does not depend on
// the terminal the tests are run from. start keeps it in initial_termios_ as the state to compare
// with later.
termios cooked_termios() {
  termios modes{};
  modes.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD;
  modes.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  modes.c_cc[VINTR] = 3;     // Ctrl+C
  modes.c_cc[VQUIT] = 28;    // Ctrl+Backslash
  modes.c_cc[VERASE] = 127;  // the Backspace key
  modes.c_cc[VKILL] = 21;    // Ctrl+U
  modes.c_cc[VEOF] = 4;      // Ctrl+D
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VSTART] = 17;    // Ctrl+Q
  modes.c_cc[VSTOP] = 19;     // Ctrl+S
  modes.c_cc[VSUSP] = 26;     // Ctrl+Z
  modes.c_cc[VREPRINT] = 18;  // Ctrl+R
  modes.c_cc[VDISCARD] = 15;  // Ctrl+O
  modes.c_cc[VWERASE] = 23;   // Ctrl+W
  modes.c_cc[VLNEXT] = 22;    // Ctrl+V
  // On Linux the line speed lives in bits of c_cflag, so it has to be set after c_cflag is
  // assigned.
  cfsetispeed(&modes, B38400);
  cfsetospeed(&modes, B38400);
  return modes;
}

PtySession::PtySession() : PtySession(Options{}) {}

PtySession::PtySession(Options options) {
  const char* binary = std::getenv("BOBTALE_BINARY");
  if (binary == nullptr || *binary == '\0') throw std::runtime_error("BOBTALE_BINARY is not set");
  start({binary}, options);
}

PtySession::PtySession(std::vector<std::string> argv) : PtySession(std::move(argv), Options{}) {}

PtySession::PtySession(std::vector<std::string> argv, Options options) { start(argv, options); }

// Builds the emulated screen first, so it is ready for the first output, and then forks. In the
// child this call does not return: it becomes the program or the session leader, or exits.
void PtySession::start(const std::vector<std::string>& argv, Options options) {
  if (argv.empty()) throw std::invalid_argument("PtySession needs a program to run");
  const std::string& ahead = options.typed_before_start;
  // The terminal starts in canonical mode, where unfinished lines are not counted as queued.
  // Without a line end, await_queued_input would wait out its full 5 s.
  if (!ahead.empty() && ahead.back() != '\r' && ahead.back() != '\n') {
    throw std::invalid_argument("the keys typed before the start end with a line end");
  }
  rows_ = options.rows;
  columns_ = options.columns;

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, discard_output, nullptr);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm has no second buffer and refuses the switch to the alternate screen, so
  // on_alternate_screen would not be told of it.
  vterm_screen_enable_altscreen(screen_, 1);
  // Registered before the reset, so that the properties the reset sets already reach the session.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  initial_termios_ = cooked_termios();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  termios modes = initial_termios_;
  int report[2] = {-1, -1};
  if (options.job_control && pipe2(report, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  }
  pid_ = forkpty(&master_, nullptr, &modes, &size);
  if (pid_ < 0) {
    // Saved first, because the cleanup calls may overwrite errno.
    int error = errno;
    vterm_free(vt_);
    vt_ = nullptr;
    if (options.job_control) {
      close(report[0]);
      close(report[1]);
    }
    throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(error));
  }
  if (pid_ == 0) {
    reset_child_signals();
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL overrides any other locale variable inherited from the test's environment, so the
    // program runs in UTF-8, which the emulator was set to read.
    setenv("LC_ALL", "C.UTF-8", 1);
    if (options.job_control) {
      close(report[0]);
      lead_session(args.data(), report[1], options.shell_takes_terminal_on_stop,
                   options.typed_before_start.size());
    }
    await_queued_input(options.typed_before_start.size());
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // Keeps later children of the test from inheriting the master. A copy held by one of them would
  // keep the terminal from hanging up when close_master closes this one.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Typed while the child waits to start the program: a few bytes, taken at once.
  for (std::string_view ahead = options.typed_before_start; !ahead.empty();) {
    const ssize_t n = write(master_, ahead.data(), ahead.size());
    if (n > 0) {
      ahead.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
    }
  }
  // Switched on after the typing above, which relies on blocking writes. pump needs it, since it
  // reads until EAGAIN and would otherwise hang once the output is used up.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Stays -1 where the kernel offers no pidfd; await_exit then falls back to short polls.
  pid_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  program_pid_ = pid_;
  if (options.job_control) {
    // The parent's copy of the writing end has to go first, so that the read returns 0 if the
    // leader dies before reporting. program_pid_ then stays the leader's pid.
    close(report[1]);
    pid_t job = -1;
    ssize_t n;
    while ((n = read(report[0], &job, sizeof job)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof job)) program_pid_ = job;
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) {
    // The program's process group first: the session leader then reaps the program and
    // ends, so nothing is left to be reaped by anyone else.
    if (program_pid_ != pid_) {
      kill(-program_pid_, SIGKILL);
      kill(program_pid_, SIGKILL);
      // Waiting here also reads output, so that pending output does not hold up the end of the two
      // processes.
      if (wait_exit(2s) == ExitStatus::still_running()) {
        kill(pid_, SIGKILL);
      }
    }
    // Reached without job control, or when the leader outlasted the 2 s. The wait may block,
    // because SIGKILL cannot be caught or ignored.
    if (!reaped_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int wait_status = 0;
      while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
  }
  if (pid_fd_ >= 0) close(pid_fd_);
  if (master_ >= 0) close(master_);
  // screen_ belongs to vt_ and is freed with it.
  if (vt_ != nullptr) vterm_free(vt_);
}

void PtySession::on_cursor_moved(int row, int column, bool visible) {
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_visible_ = visible;
}

// Waits up to timeout_ms for output, then takes what is there without waiting further, and returns
// true if it read anything. extra_fd just cuts the wait short: it is never read, and its waking
// gives false, so the caller has to check for itself what happened.
bool PtySession::pump(int timeout_ms, int extra_fd) {
  if (master_ < 0 || output_ended_) {
    // With no output left to come it still sleeps on extra_fd or the timeout; returning at once
    // would make await_exit spin until the child ends.
    if (timeout_ms > 0) {
      pollfd only{extra_fd, POLLIN, 0};
      poll(&only, extra_fd >= 0 ? 1 : 0, timeout_ms);
    }
    return false;
  }
  pollfd fds[2] = {{master_, POLLIN, 0}, {extra_fd, POLLIN, 0}};
  int ready = poll(fds, extra_fd >= 0 ? 2 : 1, timeout_ms);
  // A hang-up also sets revents, so the read below gets to see the end of the output.
  if (ready <= 0 || fds[0].revents == 0) return false;
  bool got = false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      // The raw bytes are kept beside the screen, because the emulator retains just their effect.
      output_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    output_ended_ = true;  // EIO: every slave descriptor is closed
    break;
  }
  return got;
}

void PtySession::drain() {
  while (pump(0)) {
  }
}

void PtySession::type(std::string_view bytes) { send_input(bytes, true); }

void PtySession::type_unread(std::string_view bytes) { send_input(bytes, false); }

// A partial write goes on from the first byte not taken. One deadline covers the whole text, not
// each write.
void PtySession::send_input(std::string_view bytes, bool read_output) {
  if (master_ < 0) throw std::logic_error("typing after close_master()");
  auto end = Clock::now() + kDefaultDeadline;
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN)
      throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
    if (Clock::now() >= end)
      throw std::runtime_error("the program does not take its input:\n" + screen_dump());
    // The input queue is full: read output meanwhile, when asked to, so the program can go on.
    pollfd fds{master_, static_cast<short>(read_output ? POLLIN | POLLOUT : POLLOUT), 0};
    // When the program is blocked on its own output, reading it here is what lets it get back to
    // its input. With read_output false that output stays in the terminal untouched.
    if (poll(&fds, 1, milliseconds_until(end)) > 0 && (fds.revents & POLLIN) != 0) pump(0);
  }
}

// Draws on the emulated screen alone: the program receives nothing and output_ does not record it.
void PtySession::scribble(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

testing::AssertionResult PtySession::wait_until(const std::function<bool()>& predicate,
                                                std::chrono::milliseconds deadline) {
  return wait_until("the expected screen", predicate, deadline);
}

testing::AssertionResult PtySession::wait_until(std::string_view what,
                                                const std::function<bool()>& predicate,
                                                std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    // Tested before the end of output and the clock, so a condition that already holds succeeds
    // even with a zero deadline or after the last output.
    if (predicate()) return testing::AssertionSuccess();
    if (output_ended_ || master_ < 0) {
      return testing::AssertionFailure()
             << "waiting for " << what << ": the program's output ended first\n"
             << screen_dump();
    }
    if (Clock::now() >= end) {
      return testing::AssertionFailure()
             << "waited " << deadline.count() << " ms for " << what << " in vain\n"
             << screen_dump();
    }
    // A predicate may also look at things other than the screen (a process's state), so
    // the output is awaited for a short while at a time.
    pump(std::min(milliseconds_until(end), 20));
  }
}

// Called after waitpid has released the pid. From then on reaped_ keeps send_signal and the
// destructor from signalling a number that the system may have given to another process.
void PtySession::reap(int wait_status) {
  reaped_ = true;
  if (WIFEXITED(wait_status)) {
    status_ = ExitStatus::exited(WEXITSTATUS(wait_status));
  } else if (WIFSIGNALED(wait_status)) {
    status_ = ExitStatus::signalled(WTERMSIG(wait_status));
  }
}

ExitStatus PtySession::wait_exit(std::chrono::milliseconds deadline) {
  return await_exit(deadline, true);
}

ExitStatus PtySession::wait_exit_unread(std::chrono::milliseconds deadline) {
  return await_exit(deadline, false);
}

// After the child is reaped, further calls return the stored status. A timeout returns
// still_running and changes no status, so the wait can be repeated.
ExitStatus PtySession::await_exit(std::chrono::milliseconds deadline, bool read_output) {
  if (reaped_) return status_;
  auto end = Clock::now() + deadline;
  for (;;) {
    int wait_status = 0;
    pid_t r = waitpid(pid_, &wait_status, WNOHANG);
    if (r == pid_) {
      reap(wait_status);
      // Output written just before the end may still be queued in the terminal, so it is collected
      // even when the waiting itself left it unread.
      drain();
      return status_;
    }
    if (r < 0 && errno != EINTR)
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    if (Clock::now() >= end) return ExitStatus::still_running();
    // Wakes on the end of the child (pidfd) or, without a pidfd, after a short poll; and on
    // output, when it is read meanwhile.
    int timeout = milliseconds_until(end);
    // Without a pidfd nothing signals the end of the child, so 500 ms left becomes a wait of 10 ms
    // before waitpid is asked again.
    if (pid_fd_ < 0 && timeout > 10) timeout = 10;
    if (read_output) {
      pump(timeout, pid_fd_);
    } else {
      pollfd child{pid_fd_, POLLIN, 0};
      poll(&child, pid_fd_ >= 0 ? 1 : 0, timeout);
    }
  }
}

int PtySession::unread_output_bytes() const {
  int count = 0;
  if (master_ < 0 || ioctl(master_, FIONREAD, &count) != 0) return 0;
  return count;
}

bool PtySession::program_stopped() const {
  const char state = process_state(program_pid_);
  return !reaped_ && (state == 'T' || state == 't');
}

bool PtySession::program_asleep() const { return !reaped_ && process_asleep(program_pid_); }

int PtySession::unread_input_bytes() const {
  if (reaped_) return 0;
  const std::string path = "/proc/" + std::to_string(program_pid_) + "/fd/0";
  // The master's own count covers the program's output, so the input is counted on the program's
  // side of the terminal. O_NOCTTY keeps the test from acquiring it as its controlling terminal.
  // The descriptor is closed again at once, as an open one would keep the output from ending.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) != 0) count = 0;
  close(fd);
  return count;
}

long long PtySession::program_bytes_read() const {
  if (reaped_) return -1;
  std::ifstream io("/proc/" + std::to_string(program_pid_) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

bool PtySession::program_in_foreground() const {
  // Linux answers tcgetpgrp on the master with the foreground group of the program's side, so the
  // test need not belong to that session.
  return master_ >= 0 && tcgetpgrp(master_) == getpgid(program_pid_);
}

void PtySession::bring_to_foreground() const {
  // SIGUSR1 makes the leader run foreground_job. Without job control pid_ is the program itself,
  // which the signal would end by default, so nothing is sent. The change happens later in the
  // leader; program_in_foreground tells when it has.
  if (pid_ > 0 && !reaped_ && program_pid_ != pid_) kill(pid_, SIGUSR1);
}

std::string PtySession::row_text(int row, bool keep_trailing_blanks) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell raw;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    // libvterm stores -1 in the second cell of a wide character. Skipping it puts the character in
    // the text once, so a row may hold fewer characters than columns.
    if (raw.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
    out += cell(row, column).text;
  }
  if (!keep_trailing_blanks) {
    auto last = out.find_last_not_of(' ');
    // A row of blanks has no last character to keep and becomes an empty string.
    out.erase(last == std::string::npos ? 0 : last + 1);
  }
  return out;
}

TerminalCell PtySession::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("cell(" + std::to_string(row) + ", " + std::to_string(column) +
                            ") is off the screen");
  }
  VTermScreenCell raw;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  TerminalCell result;
  // A cell that was never written reads as a blank, just like one holding a space, so the two
  // compare equal in text.
  if (raw.chars[0] == 0 || raw.chars[0] == static_cast<uint32_t>(-1)) {
    result.text = " ";
  } else {
    // A cell may hold a base character followed by combining marks; they are joined into one text,
    // up to the first zero.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
      append_utf8(result.text, raw.chars[i]);
  }
  result.fg = palette_index(raw.fg);
  result.bg = palette_index(raw.bg);
  result.bold = raw.attrs.bold != 0;
  result.underline = raw.attrs.underline != 0;
  result.italic = raw.attrs.italic != 0;
  result.blink = raw.attrs.blink != 0;
  result.reverse = raw.attrs.reverse != 0;
  result.width = raw.width;
  return result;
}

// Reports the attributes that the next printed character would get, in the shape of a cell so that
// the two can be compared. The text is empty, since a pen has no character.
TerminalCell PtySession::pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue value;
  TerminalCell result;
  result.text.clear();
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  result.fg = palette_index(value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  result.bg = palette_index(value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
  result.bold = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value);
  // libvterm gives underline as a number for its style, unlike the boolean attributes around it;
  // any style counts as underlined.
  result.underline = value.number != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_ITALIC, &value);
  result.italic = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
  result.blink = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
  result.reverse = value.boolean != 0;
  return result;
}

std::string PtySession::screen_dump() const {
  std::ostringstream out;
  out << "screen " << rows_ << " x " << columns_ << ", cursor at row " << cursor_row() << " column "
      << cursor_column() << (cursor_visible_ ? " (shown)" : " (hidden)")
      << (alternate_screen_ ? ", alternate screen" : "") << (output_ended_ ? ", output ended" : "")
      << "\n";
  // Two ruler lines give the column numbers, tens above units: column 20 shows 2 over 0, and the
  // tens line is blank in between. The three leading spaces match the two-digit row number and the
  // space after it.
  out << "   |";
  for (int column = 1; column <= columns_; ++column)
    out << (column % 10 == 0 ? char('0' + column / 10 % 10) : ' ');
  out << "|\n   |";
  for (int column = 1; column <= columns_; ++column) out << char('0' + column % 10);
  out << "|\n";
  for (int row = 1; row <= rows_; ++row) {
    out << (row < 10 ? " " : "") << row << " |" << row_text(row, true) << "|\n";
  }
  return out.str();
}

// On Linux the master reports the modes of the program's side, so they can still be read after the
// program has ended, as long as the master is open.
std::optional<termios> PtySession::termios_now() const {
  if (master_ < 0) return std::nullopt;
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) return std::nullopt;
  return modes;
}

// Goes to the program alone, not to its group or the session leader.
void PtySession::send_signal(int signal) const {
  if (program_pid_ > 0 && !reaped_) kill(program_pid_, signal);
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the foreground group when the size changes. What the program
  // redraws is read by a later pump, so it already meets an emulator of the new size.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

void PtySession::close_master() {
  if (master_ >= 0) close(master_);
  // Closing the master hangs up the terminal; under job control the leader passes that on to the
  // program. The -1 tells the other methods: typing then throws, and wait_until fails unless its
  // condition already holds.
  master_ = -1;
}

}  // namespace test_support
