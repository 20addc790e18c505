// The explorer of moments: random schedules, one a seed, of key bytes
// (whole keys, pasted bursts, Esc alone, Esc with the rest of its sequence
// late, partial UTF-8 characters, terminal reports), signals at random
// points, resizes and output peers (fast, slow, stalled then resumed, hung
// up), each run in every form of the program:
//
//   drawn        keys and pages on a terminal
//   echoed       keys on a terminal, the pages into a pipe
//   dumb         keys and plain pages on a terminal with TERM=dumb
//   pipe-drawn   keys from a pipe, the pages drawn on a terminal
//   pipe         keys from a pipe, the pages into a pipe
//   table        lines from a pipe (--table), the table into a pipe
//   arguments    frequencies as arguments, the pages into a pipe
//
// Every form runs in a pseudo-terminal (its controlling terminal) as the
// foreground job of a small session leader; the pipes are named pipes the
// explorer holds the other ends of. Before each step whose outcome depends
// on order the explorer waits for the program to be at rest (asleep, its
// input taken); a step meant to meet an unfinished key comes at once.
// After each run it checks:
//
//   - the status is the one the program's ends give: 0 after q, a negative
//     frequency or the end of piped input; 128 + n after an ending signal n
//     taken before the deciding key (either, for a signal sent together with
//     that key); 129 for a hang-up of the terminal; 1 for a refused line of
//     table input; 141 allowed once the output's reader is gone;
//   - an ending signal ended the program within 1 s;
//   - every wait at rest took no more than a few ms of CPU, and the
//     program came to rest at all;
//   - the terminal has its modes back, and the cursor stands in column 1 of
//     a row of its own (shown, where the pages are drawn);
//   - the last page is there: on the terminal, or at the end of the plain
//     pages, or the table and the argument pages as a quiet run gives them;
//   - standard error says nothing after an end that is no failure.
//
// A failure prints its seed, its form and the shortest schedule that still
// fails (steps dropped one at a time, each candidate tried twice).
//
//   explorer BINARY [--seeds N [--first S]] [--seed S] [--form NAME]
//            [--jobs N] [--verbose]
//
// Without --seeds or --seed it runs the fixed seeds (kFixedSeeds). Exits 1
// when a run failed, 2 on a usage error.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_pages.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/worker_pool.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::ExitStatus;
using test_support::PtySession;
using test_support::ScreenRows;

// The seeds CI runs. Among them schedules that meet a key left unfinished
// by a signal (44, 52, 59, 72: Esc or a lead byte, then a signal within the
// key's deadline), and a SIGCONT with the keys from a pipe and the pages
// drawn (7, 9); the others pass through stalls, hang-ups, resizes, stops
// and the ends of every form.
constexpr std::uint64_t kFixedSeeds[] = {1, 5, 7, 9, 12, 27, 33, 37, 44, 52, 59, 72, 166};

// How long an ending signal may take to end the program.
constexpr auto kEndingSignalBound = 1000ms;
// How long the program may take to come to rest after a step.
constexpr auto kRestBound = 2000ms;
// The CPU time a wait at rest may take, in microseconds.
constexpr std::int64_t kIdleCpuBudgetUs = 5000;
// Longer than the key reader's deadline for a lone Esc (about 50 ms).
constexpr auto kKeySettles = 150ms;
// What fills the output's pipe before the program starts: as much as a
// pipe holds.
constexpr int kPipeFiller = 65536;
// How many frequencies the argument form is given: more pages than a pipe
// holds, so that a stalled reader blocks it.
constexpr int kArgumentFrequencies = 60;

enum class Form { kDrawn, kEchoed, kDumb, kPipeDrawn, kPipe, kTable, kArguments };
constexpr Form kForms[] = {Form::kDrawn, Form::kEchoed, Form::kDumb,     Form::kPipeDrawn,
                           Form::kPipe,  Form::kTable,  Form::kArguments};

const char* form_name(Form form) {
  switch (form) {
    case Form::kDrawn: return "drawn";
    case Form::kEchoed: return "echoed";
    case Form::kDumb: return "dumb";
    case Form::kPipeDrawn: return "pipe-drawn";
    case Form::kPipe: return "pipe";
    case Form::kTable: return "table";
    case Form::kArguments: return "arguments";
  }
  return "";
}

// Whether the keys come from the terminal.
bool keys_on_terminal(Form form) {
  return form == Form::kDrawn || form == Form::kEchoed || form == Form::kDumb;
}
// Whether the keys come from the named pipe, one byte stream.
bool keys_from_pipe(Form form) { return form == Form::kPipeDrawn || form == Form::kPipe; }
// Whether the pages are drawn on the terminal.
bool drawn(Form form) { return form == Form::kDrawn || form == Form::kPipeDrawn; }
// Whether the program's standard output is the named pipe.
bool output_to_pipe(Form form) {
  return form == Form::kEchoed || form == Form::kPipe || form == Form::kTable ||
         form == Form::kArguments;
}
// Whether the program writes to the terminal at all.
bool writes_terminal(Form form) {
  return form == Form::kDrawn || form == Form::kEchoed || form == Form::kDumb ||
         form == Form::kPipeDrawn;
}

// How the output's reader reads.
enum class Peer { kFast, kSlow, kStalled, kHungUp };

const char* peer_name(Peer peer) {
  switch (peer) {
    case Peer::kFast: return "fast";
    case Peer::kSlow: return "slow";
    case Peer::kStalled: return "stalled";
    case Peer::kHungUp: return "hung up";
  }
  return "";
}

// What a key step does to the entry, as the entry's key table says.
enum class Effect {
  kAppend,     // its text is appended
  kErase,      // Backspace or Left arrow: the last character goes
  kClear,      // Esc: the whole line goes
  kNone,       // an ignored key or a terminal report
  kBurst,      // whole keys pasted in one write, each with its own effect
  kUncertain,  // the outcome depends on when its bytes meet the deadline
};

enum class StepKind {
  kKeys,           // bytes typed on the intro page: `bytes`, then `late` after `late_ms`
  kFrequency,      // the entry cleared, then `bytes` and Enter
  kResultKey,      // a key on the result page: `bytes` (q ends)
  kSignal,         // `signal` sent (at once after the step before when `at_once`)
  kStopContinue,   // SIGTSTP, the stop awaited, then SIGCONT
  kResize,         // the terminal resized to `rows` x `columns`
  kOutput,         // the output's reader turns `peer`
  kIdle,           // a wait of `ms` at rest, its CPU time measured
  kEndInput,       // the keys' end: the pipe closed, or the terminal hung up
  kKeyThenSignal,  // the deciding key `bytes` and `signal` together
};

struct Step {
  StepKind kind = StepKind::kIdle;
  std::string bytes;
  std::string late;
  int late_ms = 0;
  Effect effect = Effect::kNone;
  bool settle = true;  // after an unfinished key, wait for its deadline
  int signal = 0;
  bool at_once = false;
  int rows = 25;
  int columns = 80;
  Peer peer = Peer::kFast;
  int ms = 0;
};

std::string visible(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0x1b) {
      out += "\\e";
    } else if (u < 0x20 || u >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string signal_name(int signal) {
  const char* abbrev = sigabbrev_np(signal);
  return std::string("SIG") + (abbrev != nullptr ? abbrev : "?");
}

std::string describe(const Step& step) {
  std::ostringstream out;
  switch (step.kind) {
    case StepKind::kKeys:
      out << "keys '" << visible(step.bytes) << "'";
      if (!step.late.empty()) out << " +" << step.late_ms << "ms '" << visible(step.late) << "'";
      if (!step.settle) out << " (unsettled)";
      break;
    case StepKind::kFrequency: out << "enter " << step.bytes; break;
    case StepKind::kResultKey: out << "result key '" << visible(step.bytes) << "'"; break;
    case StepKind::kSignal:
      out << signal_name(step.signal) << (step.at_once ? " at once" : "");
      break;
    case StepKind::kStopContinue: out << "SIGTSTP, SIGCONT"; break;
    case StepKind::kResize: out << "resize " << step.rows << "x" << step.columns; break;
    case StepKind::kOutput: out << "output " << peer_name(step.peer); break;
    case StepKind::kIdle: out << "idle " << step.ms << "ms"; break;
    case StepKind::kEndInput: out << "end of input"; break;
    case StepKind::kKeyThenSignal:
      out << "key '" << visible(step.bytes) << "' with " << signal_name(step.signal);
      break;
  }
  return out.str();
}

std::string describe(const std::vector<Step>& steps) {
  std::string out;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    out += "    " + std::to_string(i + 1) + ". " + describe(steps[i]) + "\n";
  }
  return out;
}

// A small generator of its own, so that a seed gives the same schedule
// with every standard library.
class Random {
 public:
  // The seed scaled by a factor other than the step, so that no two seeds
  // give shifted copies of one sequence.
  explicit Random(std::uint64_t seed) : state_(seed * 0xD1B54A32D192ED03ULL + 1) {}
  std::uint64_t next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

struct WholeKey {
  const char* bytes;
  Effect effect;
};

// Keys sent whole, with what each does to the entry.
const WholeKey kWholeKeys[] = {
    {"1", Effect::kAppend},          {"2", Effect::kAppend},   {"5", Effect::kAppend},
    {".", Effect::kAppend},          {"\x7f", Effect::kErase},  // Backspace
    {"\x1b[D", Effect::kErase},                                 // Left arrow
    {"\x1b[C", Effect::kNone},                                  // Right arrow
    {"\x1bOA", Effect::kNone},                                  // Up arrow, application mode
    {"\x1bOP", Effect::kNone},                                  // F1
    {"\x1b[15~", Effect::kNone},                                // F5
    {"\x1b[1;5C", Effect::kNone},                               // Ctrl+Right
    {"\t", Effect::kNone},                                      // Tab
    {"\x03", Effect::kNone},                                    // Ctrl+C
    {"\xc3\xa9", Effect::kNone},      // e acute: code page 437, but above 127
    {"\xe2\x82\xac", Effect::kNone},  // the euro sign: not in code page 437
};

// What terminals send of their own accord: consumed whole, no key.
const char* const kReports[] = {
    "\x1b[12;40R",                     // cursor position report
    "\x1b[I",                          // focus in
    "\x1b]11;rgb:0000/0000/0000\x07",  // OSC: the background colour
    "\x1bP1$r0m\x1b\\",                // DCS: a status string
    "\x1b[<0;12;5M",                   // an SGR mouse press
};

struct SplitKey {
  const char* first;
  const char* rest;
};

// Keys whose bytes may be split by a wait: Esc with the rest of a
// sequence, a UTF-8 character cut after its lead byte.
const SplitKey kSplitKeys[] = {
    {"\x1b", "[C"}, {"\x1b", "OB"}, {"\x1b", "[15~"}, {"\xc3", "\xa9"}, {"\xe2\x82", "\xac"},
};

// Signals that do not end the program.
const int kCarryOnSignals[] = {SIGWINCH, SIGCONT};
// Signals whose default action ends a process.
const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1};

const int kSizes[][2] = {{25, 80}, {24, 80}, {30, 100}, {26, 81}, {40, 132}};

// A key step of noise on the introduction page.
Step noise_key(Random& random) {
  Step step;
  step.kind = StepKind::kKeys;
  switch (random.below(6)) {
    case 0:
    case 1: {
      const WholeKey& key = random.pick(kWholeKeys);
      step.bytes = key.bytes;
      step.effect = key.effect;
      break;
    }
    case 2: {  // a pasted burst of whole keys, one write
      const int count = 2 + random.below(6);
      for (int i = 0; i < count; ++i) step.bytes += random.pick(kWholeKeys).bytes;
      step.effect = Effect::kBurst;
      break;
    }
    case 3:
      step.bytes = "\x1b";  // Esc alone
      step.effect = Effect::kClear;
      step.settle = random.chance(50);
      break;
    case 4: {
      const SplitKey& key = random.pick(kSplitKeys);
      step.bytes = key.first;
      step.late = key.rest;
      step.late_ms = random.below(90);
      step.effect = Effect::kUncertain;
      if (random.chance(40)) {  // the rest never comes
        step.late.clear();
        step.settle = random.chance(50);
      }
      break;
    }
    default:
      step.bytes = random.pick(kReports);
      step.effect = Effect::kNone;
      break;
  }
  return step;
}

// A step of no key: a signal that does not end, a stop, a resize, the
// output's reader, an idle wait.
Step noise_other(Random& random) {
  Step step;
  switch (random.below(6)) {
    case 0:
    case 1:
      step.kind = StepKind::kSignal;
      step.signal = random.pick(kCarryOnSignals);
      break;
    case 2: step.kind = StepKind::kStopContinue; break;
    case 3: {
      step.kind = StepKind::kResize;
      const auto& size = random.pick(kSizes);
      step.rows = size[0];
      step.columns = size[1];
      break;
    }
    case 4: {
      step.kind = StepKind::kOutput;
      const Peer peers[] = {Peer::kFast, Peer::kSlow,    Peer::kStalled, Peer::kFast,
                            Peer::kSlow, Peer::kStalled, Peer::kHungUp};
      step.peer = random.pick(peers);
      break;
    }
    default:
      step.kind = StepKind::kIdle;
      step.ms = 100 + random.below(150);
      break;
  }
  return step;
}

// The signals of a crash, sent from outside: the program ends by them
// itself, after its hand-back.
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Whether a crash signal is sent: the address sanitizer takes the crash
// signals itself, so its build's program has no hand-back of them to check
// (the stream of crashes is drawn all the same, so that the other steps of a
// seed stay as they are).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSendsCrashSignals = false;
#else
constexpr bool kSendsCrashSignals = true;
#endif

Step ending_signal(Random& random, Random& crashes, bool at_once) {
  Step step;
  step.kind = StepKind::kSignal;
  step.signal = random.pick(kEndingSignals);
  // One in five a crash signal instead, drawn from a stream of its own.
  if (crashes.chance(20)) {
    const int crash = crashes.pick(kCrashSignals);
    if (kSendsCrashSignals) step.signal = crash;
  }
  step.at_once = at_once;
  return step;
}

// The schedule of a seed: passes of the introduction page (noise, then a
// frequency) and the result page (noise, then a key), ended by q, a
// negative frequency, the end of input, or an ending signal.
std::vector<Step> schedule_of(std::uint64_t seed) {
  Random random(seed);
  Random crashes(seed ^ 0x5DEECE66DULL);
  std::vector<Step> steps;
  const int passes = 1 + random.below(3);
  for (int pass = 0; pass < passes; ++pass) {
    const int noise = random.below(7);
    for (int i = 0; i < noise; ++i) {
      if (random.chance(55)) {
        steps.push_back(noise_key(random));
        // An unfinished key met at once by a signal, mostly.
        if (!steps.back().settle && random.chance(75)) {
          if (random.chance(35)) {
            steps.push_back(ending_signal(random, crashes, true));
            return steps;
          }
          Step signal;
          signal.kind = StepKind::kSignal;
          signal.signal = random.pick(kCarryOnSignals);
          signal.at_once = true;
          steps.push_back(signal);
        }
      } else {
        steps.push_back(noise_other(random));
      }
    }
    if (random.chance(8)) {
      steps.push_back(ending_signal(random, crashes, false));
      return steps;
    }
    Step frequency;
    frequency.kind = StepKind::kFrequency;
    const int choice = random.below(12);
    frequency.bytes = choice == 0 ? "0" : choice == 1 ? "-1" : "3.7";
    steps.push_back(frequency);
    if (frequency.bytes == "-1") return steps;
    if (frequency.bytes == "0") continue;
    const int result_noise = random.below(3);
    for (int i = 0; i < result_noise; ++i) steps.push_back(noise_other(random));
    if (random.chance(8)) {
      steps.push_back(ending_signal(random, crashes, false));
      return steps;
    }
    if (pass + 1 < passes) {
      Step key;
      key.kind = StepKind::kResultKey;
      const char* const others[] = {" ", "\r", "x", "\x1b[A", "\x1bOP"};
      key.bytes = random.pick(others);
      steps.push_back(key);
    }
  }
  // The end.
  switch (random.below(6)) {
    case 0: {
      Step step;
      step.kind = StepKind::kEndInput;
      steps.push_back(step);
      break;
    }
    case 1: {
      Step step;
      step.kind = StepKind::kKeyThenSignal;
      step.bytes = "q";
      step.signal = random.pick(kEndingSignals);
      steps.push_back(step);
      break;
    }
    default: {
      Step step;
      step.kind = StepKind::kResultKey;
      step.bytes = "q";
      steps.push_back(step);
      break;
    }
  }
  return steps;
}

// ---------------------------------------------------------------------------
// Running a schedule.

// The state of a process from /proc ('S' asleep, 'R' running, 'T' stopped),
// 0 when it is gone.
using test_support::process_state;

// The CPU time a process has used, in microseconds: from schedstat (ns)
// where the kernel has it, else utime + stime from stat.
std::int64_t cpu_us(pid_t pid) {
  {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    if (schedstat >> ns) return ns / 1000;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return (utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The model of the program: the page it shows, the entry, what ends it.
struct Model {
  bool result = false;        // on the result page
  std::string entry;          // the entry's text on the introduction page
  bool entry_certain = true;  // else a wait met a key's deadline unknown
  bool ended = false;         // a deciding step or an ending signal was given
  std::set<int> statuses;     // the statuses the end may have
  int ending_signal = 0;      // the ending signal that decides it
  Clock::time_point signal_at;
  bool hung_up = false;    // the terminal hung up
  bool page_known = true;  // the last page can be told
  int accepted_lines = 0;  // table: lines answered
};

// What the quiet runs give: one table line for 3.7, the argument form's pages.
struct References {
  std::string table_header;  // the table of no line
  std::string table_line;
  std::string table_first;  // what comes before the first line
  std::string argument_pages;
};

// One run of a schedule in one form.
class Run {
 public:
  Run(Form form, const std::string& binary, const std::string& scratch, const References& refs)
      : form_(form), binary_(binary), scratch_(scratch), refs_(refs) {}
  ~Run() {
    if (keys_fd_ >= 0) close(keys_fd_);
    if (out_fd_ >= 0) close(out_fd_);
    session_.reset();
    unlink((scratch_ + ".in").c_str());
    unlink((scratch_ + ".out").c_str());
    unlink((scratch_ + ".err").c_str());
  }

  // Runs the steps; returns what broke, empty when nothing did.
  std::string go(const std::vector<Step>& steps);
  // The step at which the run failed (the step count: at the end).
  std::size_t failed_at() const { return failed_at_; }

 private:
  bool start();
  void fail(const std::string& what) {
    if (failure_.empty()) {
      failure_ = what;
      failed_at_ = current_step_;
    }
  }
  void service_output();
  void pause(std::chrono::milliseconds span);
  bool alive();
  bool at_rest();
  void rest(int looks = 3);
  void send_keys(std::string_view bytes);
  void apply_effect(std::string_view bytes, Effect effect);
  void clear_entry();
  void enter(const std::string& text);
  void step(const Step& step);
  void finish();
  void check_end(const ExitStatus& status);
  std::string enter_key() const { return keys_from_pipe(form_) ? "\n" : "\r"; }

  Form form_;
  std::string binary_;
  std::string scratch_;
  const References& refs_;
  std::unique_ptr<PtySession> session_;
  pid_t pid_ = -1;
  int keys_fd_ = -1;
  int out_fd_ = -1;
  std::size_t filler_left_ = 0;
  std::string out_;
  Peer peer_ = Peer::kFast;
  bool terminal_stalled_ = false;
  bool program_ended_ = false;
  ExitStatus status_;
  Model model_;
  std::string failure_;
  std::size_t current_step_ = 0;
  std::size_t failed_at_ = 0;
};

bool Run::start() {
  const std::string in = scratch_ + ".in";
  const std::string out = scratch_ + ".out";
  const std::string err = scratch_ + ".err";
  unlink(in.c_str());
  unlink(out.c_str());
  std::string command = "exec \"$1\"";
  if (form_ == Form::kTable) command += " --table";
  if (form_ == Form::kArguments) {
    for (int i = 0; i < kArgumentFrequencies; ++i) command += " 3.7";
  }
  if (keys_from_pipe(form_) || form_ == Form::kTable) {
    if (mkfifo(in.c_str(), 0600) != 0) return false;
    command += " <\"$2\"";
  }
  if (form_ == Form::kArguments) command += " </dev/null";
  if (output_to_pipe(form_)) {
    if (mkfifo(out.c_str(), 0600) != 0) return false;
    // The pipe full before the program starts, so that a reader that stalls
    // makes the program's first write wait. The reader is opened after the
    // session starts: its leader would hold a copy for good.
    command = "exec 3>\"$3\"; head -c " + std::to_string(kPipeFiller) + " /dev/zero >&3; " +
              command + " >&3 3>&-";
    filler_left_ = kPipeFiller;
  }
  command += " 2>\"$4\"";
  if (form_ == Form::kDumb) command = "export TERM=dumb; " + command;
  // The argument form starts with its reader stalled: its pages wait for
  // room, so that the signals find it at rest.
  if (form_ == Form::kArguments) peer_ = Peer::kStalled;
  session_ = std::make_unique<PtySession>(
      std::vector<std::string>{"/bin/sh", "-c", command, "sh", binary_, in, out, err});
  pid_ = session_->pid();
  if (output_to_pipe(form_)) {
    out_fd_ = open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (out_fd_ < 0) return false;
  }
  if (keys_from_pipe(form_) || form_ == Form::kTable) {
    const auto end = Clock::now() + 5s;
    while ((keys_fd_ = open(in.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || Clock::now() > end) return false;
      pause(2ms);
    }
  }
  // Started once the shell has become the program, and, with the keys on
  // the terminal, once raw input is on.
  const auto end = Clock::now() + 5s;
  for (;;) {
    service_output();
    const bool exec_done = process_name(pid_) == "bobtale";
    bool ready = exec_done;
    if (ready && keys_on_terminal(form_)) {
      const std::optional<termios> modes = session_->termios_now();
      ready = modes && (modes->c_lflag & ECHO) == 0;
    }
    if (ready) break;
    if (!alive() || Clock::now() > end) {
      fail("the program did not start");
      return false;
    }
    pause(2ms);
  }
  return true;
}

// Reads what the output's reader reads: all that is there when fast, a
// little when slow, nothing when stalled or gone; the terminal likewise.
void Run::service_output() {
  if (session_ && !terminal_stalled_) session_->wait_until([] { return true; }, 0ms);
  if (out_fd_ < 0 || peer_ == Peer::kStalled || peer_ == Peer::kHungUp) return;
  char buffer[8192];
  const std::size_t size = peer_ == Peer::kSlow ? 512 : sizeof buffer;
  for (;;) {
    const ssize_t n = read(out_fd_, buffer, size);
    if (n <= 0) break;
    std::size_t skip = std::min(filler_left_, static_cast<std::size_t>(n));
    filler_left_ -= skip;
    out_.append(buffer + skip, static_cast<std::size_t>(n) - skip);
    if (peer_ == Peer::kSlow) break;
  }
}

// Waits, the outputs read meanwhile as their readers do.
void Run::pause(std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  do {
    service_output();
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(span, 5ms));
  } while (Clock::now() < end);
}

bool Run::alive() {
  if (program_ended_) return false;
  const ExitStatus status = session_->wait_exit(0ms);
  if (status == ExitStatus::still_running()) return true;
  program_ended_ = true;
  status_ = status;
  return false;
}

bool Run::at_rest() {
  if (process_state(pid_) != 'S') return false;
  if (keys_on_terminal(form_) && session_->unread_input_bytes() > 0) return false;
  int queued = 0;
  if (keys_fd_ >= 0 && ioctl(keys_fd_, FIONREAD, &queued) == 0 && queued > 0) return false;
  return true;
}

// Waits for the program to be at rest: asleep, its input taken, `looks`
// looks in a row. A program that never comes to rest is a failure.
void Run::rest(int looks) {
  const auto start = Clock::now();
  const std::int64_t cpu_before = cpu_us(pid_);
  int calm = 0;
  while (calm < looks) {
    if (!alive()) return;
    calm = at_rest() ? calm + 1 : 0;
    // Busy: most of a CPU since the wait began.
    const auto waited = Clock::now() - start;
    const bool busy = waited > 300ms &&
                      (cpu_us(pid_) - cpu_before) * 10 >
                          std::chrono::duration_cast<std::chrono::microseconds>(waited).count() * 8;
    if (busy || waited > kRestBound) {
      std::ostringstream what;
      what << "never came to rest: state " << process_state(pid_) << ", "
           << (cpu_us(pid_) - cpu_before) / 1000 << " ms of CPU in "
           << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
      fail(what.str());
      return;
    }
    if (calm >= looks) break;
    if (looks == 1) {
      service_output();
      std::this_thread::sleep_for(200us);
    } else {
      pause(2ms);
    }
  }
}

void Run::send_keys(std::string_view bytes) {
  if (!alive()) return;
  if (keys_on_terminal(form_)) {
    if (model_.hung_up) return;
    if (terminal_stalled_) {
      session_->type_unread(bytes);
    } else {
      session_->type(bytes);
    }
    return;
  }
  if (keys_fd_ < 0) return;
  const auto end = Clock::now() + 3s;
  while (!bytes.empty() && Clock::now() < end) {
    const ssize_t n = write(keys_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pause(1ms);
    }
  }
}

// What the entry does with keys sent whole (a pasted burst taken key by key).
void Run::apply_effect(std::string_view bytes, Effect effect) {
  switch (effect) {
    case Effect::kAppend: model_.entry += bytes; return;
    case Effect::kErase:
      if (!model_.entry.empty()) model_.entry.pop_back();
      return;
    case Effect::kClear: model_.entry.clear(); return;
    case Effect::kNone: return;
    case Effect::kUncertain: model_.entry_certain = false; return;
    case Effect::kBurst: break;
  }
  // A burst: split into the whole keys it was made of (none is the start
  // of another).
  while (!bytes.empty()) {
    bool found = false;
    for (const WholeKey& key : kWholeKeys) {
      const std::string_view key_bytes = key.bytes;
      if (bytes.substr(0, key_bytes.size()) == key_bytes) {
        apply_effect(key_bytes, key.effect);
        bytes.remove_prefix(key_bytes.size());
        found = true;
        break;
      }
    }
    if (!found) {
      model_.entry_certain = false;
      return;
    }
  }
}

// Esc, given time to settle: the entry is empty after it.
void Run::clear_entry() {
  pause(kKeySettles);  // a key left unfinished settles first
  send_keys("\x1b");
  rest();
  pause(kKeySettles);
  model_.entry.clear();
  model_.entry_certain = true;
}

void Run::enter(const std::string& text) {
  if (form_ == Form::kTable) {
    send_keys(text + "\n");
    if (text == "3.7") {
      ++model_.accepted_lines;
    } else {  // refused: not a whole number greater than zero
      model_.ended = true;
      model_.statuses = {1};
    }
    return;
  }
  if (!model_.entry.empty() || !model_.entry_certain) clear_entry();
  send_keys(text + enter_key());
  model_.entry = text;
  if (text == "3.7") {
    model_.result = true;
  } else if (text == "-1") {
    model_.ended = true;
    model_.statuses = {0};
  } else {
    model_.entry.clear();  // zero: the introduction again
  }
}

void Run::step(const Step& step) {
  const bool takes_keys = keys_on_terminal(form_) || keys_from_pipe(form_);
  switch (step.kind) {
    case StepKind::kKeys: {
      if (!takes_keys || model_.result) return;
      rest();
      send_keys(step.bytes);
      if (!step.late.empty()) {
        pause(std::chrono::milliseconds(step.late_ms));
        send_keys(step.late);
      }
      apply_effect(step.bytes, step.effect);
      // A lone Esc or a lead byte: its deadline passes before the next step,
      // unless the step is meant to meet it.
      if (step.settle) {
        rest();
        if (step.effect == Effect::kClear || step.effect == Effect::kUncertain) {
          pause(kKeySettles);
        }
      } else {
        model_.entry_certain = false;
      }
      return;
    }
    case StepKind::kFrequency:
      if (form_ == Form::kArguments) return;
      rest();
      enter(step.bytes);
      return;
    case StepKind::kResultKey:
    case StepKind::kKeyThenSignal: {
      if (form_ == Form::kArguments) return;
      const bool quits = step.bytes == "q";
      rest();
      if (form_ == Form::kTable) {
        if (quits) {  // the table's end: its input ends
          close(keys_fd_);
          keys_fd_ = -1;
          model_.ended = true;
          model_.statuses = {0};
        }
      } else if (model_.result) {
        send_keys(step.bytes);
        if (quits) {
          model_.ended = true;
          model_.statuses = {0};
        } else {
          model_.result = false;
          model_.entry.clear();
          model_.entry_certain = true;
        }
      }
      if (step.kind == StepKind::kKeyThenSignal && model_.ended && alive()) {
        session_->send_signal(step.signal);
        model_.statuses.insert(128 + step.signal);
        model_.ending_signal = step.signal;
        model_.signal_at = Clock::now();
        if (terminal_stalled_ || peer_ != Peer::kFast) model_.page_known = false;
      }
      return;
    }
    case StepKind::kSignal: {
      // At once: as soon as the key's first bytes are taken, so that the
      // signal meets the key unfinished.
      rest(step.at_once ? 1 : 3);
      const bool ending = step.signal != SIGWINCH && step.signal != SIGCONT;
      if (!alive()) return;
      session_->send_signal(step.signal);
      if (ending) {
        // An output that does not take the page at once may keep only part
        // of it: the end writes only what it takes without waiting.
        if (terminal_stalled_ || peer_ != Peer::kFast) model_.page_known = false;
        model_.ended = true;
        model_.statuses = {128 + step.signal};
        model_.ending_signal = step.signal;
        model_.signal_at = Clock::now();
      }
      return;
    }
    case StepKind::kStopContinue: {
      rest();
      if (!alive()) return;
      session_->send_signal(SIGTSTP);
      const auto end = Clock::now() + 1s;
      while (!session_->program_stopped() && alive() && Clock::now() < end) pause(2ms);
      if (!session_->program_stopped() && alive()) fail("SIGTSTP did not stop the program");
      session_->send_signal(SIGCONT);
      return;
    }
    case StepKind::kResize:
      if (model_.hung_up) return;
      rest();
      session_->resize(step.rows, step.columns);
      return;
    case StepKind::kOutput:
      rest();
      if (peer_ == Peer::kHungUp) return;
      if (drawn(form_) || form_ == Form::kDumb) {
        // The pages on the terminal: it stops reading, or reads again; a
        // terminal that hangs up is the end of input's step.
        terminal_stalled_ = step.peer == Peer::kStalled;
        return;
      }
      if (out_fd_ < 0) return;
      peer_ = step.peer;
      if (peer_ == Peer::kHungUp) {
        close(out_fd_);
        out_fd_ = -1;
        model_.page_known = false;
      }
      if (form_ == Form::kArguments && peer_ != Peer::kStalled) {
        // Flowing again, it writes its pages to the end; its reader gone, it
        // ends at its next write.
        const auto end = Clock::now() + 5s;
        while (alive() && Clock::now() < end) pause(5ms);
        if (!model_.ended) {
          model_.ended = true;
          model_.statuses = {peer_ == Peer::kHungUp ? 141 : 0};
        }
      }
      return;
    case StepKind::kIdle: {
      rest();
      if (!alive()) return;
      const std::int64_t before = cpu_us(pid_);
      pause(std::chrono::milliseconds(step.ms));
      const std::int64_t used = cpu_us(pid_) - before;
      if (alive() && used > kIdleCpuBudgetUs) {
        fail("used " + std::to_string(used / 1000) + " ms of CPU in a wait of " +
             std::to_string(step.ms) + " ms");
      }
      return;
    }
    case StepKind::kEndInput:
      if (form_ == Form::kArguments) return;
      rest();
      if (keys_fd_ >= 0) {
        // A pipe's end: the entry as it stands is entered, then the end.
        if (!model_.result && (!model_.entry.empty() || !model_.entry_certain)) clear_entry();
        close(keys_fd_);
        keys_fd_ = -1;
        model_.ended = true;
        model_.statuses = {0};
        return;
      }
      // The terminal hangs up: 129.
      session_->close_master();
      model_.hung_up = true;
      model_.ended = true;
      model_.statuses = {129};
      return;
  }
}

// Ends a schedule that did not end the program: q on the result page, or
// a negative frequency; the end of input in the table form.
void Run::finish() {
  if (model_.ended) return;
  if (form_ == Form::kArguments) {
    if (peer_ != Peer::kHungUp) peer_ = Peer::kFast;
    model_.statuses = {0};
  } else if (form_ == Form::kTable) {
    rest();
    close(keys_fd_);
    keys_fd_ = -1;
    model_.statuses = {0};
  } else if (model_.result) {
    rest();
    send_keys("q");
    model_.statuses = {0};
  } else {
    rest();
    enter("-1");
  }
  model_.ended = true;
}

std::string tail_of(const std::string& text) {
  return visible(text.substr(text.size() > 300 ? text.size() - 300 : 0));
}

void Run::check_end(const ExitStatus& status) {
  int code = -1;
  if (status.kind == ExitStatus::Kind::kExited) code = status.value;
  if (status.kind == ExitStatus::Kind::kSignalled) code = 128 + status.value;
  std::set<int> allowed = model_.statuses;
  if (peer_ == Peer::kHungUp) allowed.insert(141);
  const std::string err = read_file(scratch_ + ".err");
  if (allowed.count(code) == 0) {
    std::string want;
    for (const int s : allowed) want += (want.empty() ? "" : " or ") + std::to_string(s);
    fail("status " + std::to_string(code) + ", expected " + want +
         (err.empty() ? "" : "; stderr: " + visible(err)));
  }
  if (!err.empty() && code != 1 && code != 2)
    fail("stderr after an end that is no failure: " + visible(err));

  if (!model_.hung_up) {
    const std::optional<termios> now = session_->termios_now();
    const std::string modes =
        now ? test_support::termios_differences(session_->initial_termios(), *now) : "unreadable";
    if (!modes.empty()) fail("terminal modes not given back: " + modes);
    if (writes_terminal(form_)) {
      const int row = session_->cursor_row();
      if (session_->cursor_column() != 1 || !session_->row_text(row).empty()) {
        fail("the cursor is not in column 1 of a row of its own (row " + std::to_string(row) +
             ", column " + std::to_string(session_->cursor_column()) + ")\n" +
             session_->screen_dump());
      }
      if (drawn(form_) && !session_->cursor_visible()) fail("the cursor is hidden at the end");
    }
  }
  if (code == 141 || code == 129 || !model_.page_known || model_.hung_up) return;

  // The last page.
  const bool certain = model_.result || model_.entry_certain;
  const ScreenRows page = model_.result
                              ? test_support::result_page(test_support::kValuesFor3Point7Mhz)
                              : test_support::intro_page(model_.entry);
  // Rows above the entry's on the introduction page when the entry is unknown.
  const int rows_checked = certain ? 25 : test_support::kPromptRow - 1;
  if (drawn(form_)) {
    std::string differences;
    for (int row = 1; row <= std::min(rows_checked, session_->rows()); ++row) {
      const std::vector<std::string> want = test_support::cells_of(page[row - 1]);
      for (int column = 1; column <= 80; ++column) {
        const std::string expected =
            column <= static_cast<int>(want.size()) ? want[column - 1] : " ";
        if (session_->cell(row, column).text != expected && differences.size() < 400) {
          differences += "row " + std::to_string(row) + " column " + std::to_string(column) + "; ";
        }
      }
    }
    if (!differences.empty())
      fail("the last page is not on the terminal: " + differences + "\n" + session_->screen_dump());
    return;
  }
  std::string text;
  if (form_ == Form::kDumb) {
    for (const char c : session_->output_bytes()) {
      if (c != '\r') text += c;
    }
  } else {
    text = out_;
  }
  if (form_ == Form::kTable) {
    std::string want = model_.accepted_lines == 0 ? refs_.table_header : refs_.table_first;
    for (int i = 0; i < model_.accepted_lines; ++i) want += refs_.table_line;
    const bool whole = text == want;
    const bool prefix = model_.ending_signal != 0 && want.compare(0, text.size(), text) == 0 &&
                        (text.empty() || text.back() == '\n');
    if (!whole && !prefix)
      fail("the table is not as a quiet run gives it: '" + tail_of(text) + "'");
    return;
  }
  if (form_ == Form::kArguments) {
    const bool prefix =
        model_.ending_signal != 0 && refs_.argument_pages.compare(0, text.size(), text) == 0;
    if (text != refs_.argument_pages && !prefix)
      fail("the pages are not as a quiet run gives them");
    return;
  }
  // A crash signal's handler writes its hand-back alone (the program may be
  // in any state): the plain pages it held are not written.
  if (std::find(std::begin(kCrashSignals), std::end(kCrashSignals), model_.ending_signal) !=
      std::end(kCrashSignals)) {
    return;
  }
  std::string want = test_support::plain_text(page);
  if (!certain) {
    // The rows above the entry, as the plain page writes them.
    ScreenRows head(page.begin(), page.begin() + test_support::kPromptRow - 1);
    want = test_support::plain_text(head);
    want.pop_back();  // no blank line after them: the prompt follows
    const std::size_t at = text.rfind(want);
    // and no page after them (each page's first rows name the antenna).
    if (at == std::string::npos ||
        text.find("The BOBTALE CURTAIN", at + want.size()) != std::string::npos) {
      fail("the last page is not at the end of the output: '" + tail_of(text) + "'");
    }
    return;
  }
  if (text.size() < want.size() || text.compare(text.size() - want.size(), want.size(), want) != 0)
    fail("the last page is not at the end of the output: '" + tail_of(text) + "'");
}

std::string Run::go(const std::vector<Step>& steps) {
  if (!start()) {
    fail("the run could not be set up: " + std::string(std::strerror(errno)));
    return failure_;
  }
  for (const Step& s : steps) {
    if (!failure_.empty() || model_.ended) break;
    step(s);
    ++current_step_;
    if (!model_.ended && !alive()) {
      // Its output's reader gone, its next write ends it (141).
      if (peer_ == Peer::kHungUp) {
        model_.ended = true;
        model_.statuses = {141};
        break;
      }
      fail("the program ended on its own after: " + describe(s));
      break;
    }
  }
  current_step_ = steps.size();
  if (failure_.empty()) finish();
  // The end: within the bound after an ending signal; any reader that
  // stalled reads again, so that the end can write its last page.
  if (peer_ == Peer::kStalled) peer_ = Peer::kFast;
  if (model_.ending_signal != 0) {
    const auto bound = model_.signal_at + kEndingSignalBound;
    while (alive() && Clock::now() < bound) pause(2ms);
    if (alive()) {
      fail(signal_name(model_.ending_signal) + " did not end the program within 1 s (state " +
           std::string(1, process_state(pid_)) + ", " + std::to_string(cpu_us(pid_) / 1000) +
           " ms of CPU in all)");
    }
  }
  terminal_stalled_ = false;
  // A run that failed already is not waited for.
  if (!failure_.empty()) return failure_;
  const auto end = Clock::now() + 5s;
  while (alive() && Clock::now() < end) pause(2ms);
  if (alive()) {
    fail("the program did not end (state " + std::string(1, process_state(pid_)) + ")");
    return failure_;
  }
  // What the program wrote, read to its end.
  if (peer_ != Peer::kHungUp) peer_ = Peer::kFast;
  pause(5ms);
  service_output();
  if (!failure_.empty()) return failure_;
  check_end(status_);
  return failure_;
}

References references(const std::string& binary) {
  References refs;
  test_support::RunOptions options;
  options.input = "3.7\n";
  const std::string one = test_support::run_on_pipes({binary, "--table"}, options).run.out;
  options.input = "3.7\n3.7\n";
  const std::string two = test_support::run_on_pipes({binary, "--table"}, options).run.out;
  options.input = "";
  refs.table_header = test_support::run_on_pipes({binary, "--table"}, options).run.out;
  if (two.size() > one.size()) refs.table_line = two.substr(one.size());
  // The header before the first line: what the single line's table has more.
  if (one.size() < refs.table_line.size() ||
      one.compare(one.size() - refs.table_line.size(), std::string::npos, refs.table_line) != 0) {
    refs.table_line.clear();
  } else {
    refs.table_first = one.substr(0, one.size() - refs.table_line.size());
  }
  std::vector<std::string> argv = {binary};
  for (int i = 0; i < kArgumentFrequencies; ++i) argv.push_back("3.7");
  refs.argument_pages = test_support::run_on_pipes(argv, {}).run.out;
  return refs;
}

std::string run_once(Form form, const std::vector<Step>& steps, const std::string& binary,
                     const std::string& scratch, const References& refs,
                     std::size_t* failed_at = nullptr) {
  Run run(form, binary, scratch, refs);
  std::string failure = run.go(steps);
  if (failed_at != nullptr) *failed_at = run.failed_at();
  return failure;
}

// Whether the steps fail in the form, tried up to twice.
bool still_fails(Form form, const std::vector<Step>& steps, const std::string& binary,
                 const std::string& scratch, const References& refs) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!run_once(form, steps, binary, scratch, refs).empty()) return true;
  }
  return false;
}

// How many candidates a shrink tries at most.
constexpr int kShrinkTries = 60;

// The shortest schedule found that still fails: steps dropped one at a
// time, from the end, as long as one can go (within kShrinkTries).
std::vector<Step> shrink(Form form, std::vector<Step> steps, std::size_t failed_at,
                         const std::string& binary, const std::string& scratch,
                         const References& refs) {
  int tries = 0;
  // The steps after the one that failed first.
  if (failed_at + 1 < steps.size()) {
    std::vector<Step> fewer(steps.begin(),
                            steps.begin() + static_cast<std::ptrdiff_t>(failed_at + 1));
    ++tries;
    if (still_fails(form, fewer, binary, scratch, refs)) steps = std::move(fewer);
  }
  bool dropped = true;
  while (dropped) {
    dropped = false;
    for (std::size_t i = steps.size(); i-- > 0 && tries++ < kShrinkTries;) {
      std::vector<Step> fewer = steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      if (still_fails(form, fewer, binary, scratch, refs)) {
        steps = std::move(fewer);
        dropped = true;
      }
    }
  }
  return steps;
}

// When the explorer started, for the times of a verbose run.
const Clock::time_point explorer_start = Clock::now();

// Runs a seed's schedule in each form; returns the report of its failures.
std::string explore(std::uint64_t seed, const std::vector<Form>& forms, const std::string& binary,
                    const std::string& scratch, const References& refs, bool verbose) {
  const std::vector<Step> steps = schedule_of(seed);
  if (verbose)
    std::fprintf(stderr, "seed %llu:\n%s", static_cast<unsigned long long>(seed),
                 describe(steps).c_str());
  std::string report;
  for (const Form form : forms) {
    const auto started = Clock::now();
    std::size_t failed_at = 0;
    const std::string failure = run_once(form, steps, binary, scratch, refs, &failed_at);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    if (verbose) {
      const auto since =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - explorer_start);
      std::fprintf(stderr, "[%.1f s] seed %llu %s: %s (%lld ms)\n",
                   static_cast<double>(since.count()) / 1000.0,
                   static_cast<unsigned long long>(seed), form_name(form),
                   failure.empty() ? "ok" : "FAILED", static_cast<long long>(took));
    }
    if (failure.empty()) continue;
    const std::vector<Step> shortest = shrink(form, steps, failed_at, binary, scratch, refs);
    const std::string again = run_once(form, shortest, binary, scratch, refs);
    std::ostringstream out;
    out << "seed " << seed << ", form " << form_name(form) << ": " << failure << "\n"
        << "  the schedule (" << steps.size() << " steps):\n"
        << describe(steps) << "  the shortest that still fails (" << shortest.size()
        << " steps): " << (again.empty() ? "(passed once more: a race)" : again) << "\n"
        << describe(shortest) << "  again: explorer BINARY --seed " << seed << " --form "
        << form_name(form) << "\n";
    report += out.str();
  }
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: explorer BINARY [--seeds N [--first S]] [--seed S] [--form NAME]\n"
                 "                [--jobs N] [--verbose]\n");
    return 2;
  }
  const std::string binary = argv[1];
  std::vector<std::uint64_t> seeds(std::begin(kFixedSeeds), std::end(kFixedSeeds));
  std::vector<Form> forms(std::begin(kForms), std::end(kForms));
  int jobs = 4;
  bool verbose = false;
  long long count = -1;
  std::uint64_t first =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) %
      1000000000ULL;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    if (option == "--verbose") {
      verbose = true;
    } else if (option == "--seeds" && has_value) {
      count = std::atoll(argv[++i]);
    } else if (option == "--first" && has_value) {
      first = std::strtoull(argv[++i], nullptr, 10);
    } else if (option == "--seed" && has_value) {
      seeds = {std::strtoull(argv[++i], nullptr, 10)};
    } else if (option == "--jobs" && has_value) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--form" && has_value) {
      const std::string name = argv[++i];
      forms.clear();
      for (const Form form : kForms) {
        if (name == form_name(form)) forms.push_back(form);
      }
      if (forms.empty()) {
        std::fprintf(stderr, "explorer: no form %s\n", name.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "explorer: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (count >= 0) {
    seeds.clear();
    for (long long i = 0; i < count; ++i) seeds.push_back(first + static_cast<std::uint64_t>(i));
    std::printf("explorer: seeds %llu to %llu\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + static_cast<std::uint64_t>(count) - 1));
    std::fflush(stdout);
  }
  // No core files from the crash signals.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  char scratch_dir[] = "/tmp/bobtale-explorer-XXXXXX";
  if (mkdtemp(scratch_dir) == nullptr) return 2;
  const References refs = references(binary);
  if (refs.table_line.empty() || refs.table_first.empty() || refs.argument_pages.empty()) {
    std::fprintf(stderr, "explorer: the quiet runs of %s gave nothing\n", binary.c_str());
    return 2;
  }
  const auto started = Clock::now();
  test_support::WorkerResults results;
  const bool ran = test_support::run_in_workers(
      seeds.size(), jobs,
      [&](std::size_t i, int worker) {
        const std::string scratch = std::string(scratch_dir) + "/" + std::to_string(worker);
        return explore(seeds[i], forms, binary, scratch, refs, verbose);
      },
      results);
  if (!ran) return 2;
  const int runs = results.runs;
  const int failed = static_cast<int>(results.reports.size());
  std::string reports;
  for (const std::string& report : results.reports) reports += report;
  std::fputs(reports.c_str(), stdout);
  const auto took =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
  std::printf("explorer: %d seeds in %zu forms, %d failed, %lld s\n", runs, forms.size(), failed,
              static_cast<long long>(took));
  const std::string remove = std::string("rm -rf ") + scratch_dir;
  (void)!std::system(remove.c_str());
  if (runs != static_cast<int>(seeds.size())) return 1;
  return failed == 0 ? 0 : 1;
}
