// A key still unfinished when a signal comes: a lone Esc or a UTF-8 lead
// byte read, its rest not there. The signal is acted on as at any other wait
// (an ending signal ends with its status and the hand-back, a stop stops,
// a resize repaints, a continue goes on), the key settles within its one deadline,
// and the program waits without using the processor meanwhile. In the entry,
// on the result page, in the echoed entry and with the keys from a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

// Where the keys come from and where the pages go, and the state the
// unfinished key comes in.
enum class Form {
  kEntry,        // the drawn entry with 3.7 typed
  kResultPage,   // the drawn result page for 3.7 MHz, waiting for its key
  kEchoedEntry,  // the pages to a file, the entry with 3.7 echoed on the keys' terminal
  kPipe,         // keys from a pipe, the pages drawn on the terminal, 3.7 in the entry
};

// A FIFO in a directory of its own, removed with the object; held open for
// reading and writing, so that the program's open of it never waits and its
// input never ends.
class Fifo {
 public:
  Fifo() {
    std::string directory = testing::TempDir() + "bobtale-keys-XXXXXX";
    if (::mkdtemp(directory.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    directory_ = directory;
    path_ = directory + "/keys";
    if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) ADD_FAILURE() << "open the FIFO: " << std::strerror(errno);
  }
  ~Fifo() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(directory_.c_str());
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  void write(std::string_view bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
  int fd_ = -1;
};

// The program in one form; `keys` reach it where its keys come from.
class FormRun {
 public:
  explicit FormRun(Form form) : form_(form), session_(command(form, fifo_.path())) {}

  PtySession& session() { return session_; }
  Form form() const { return form_; }
  void keys(std::string_view bytes) {
    if (form_ == Form::kPipe) {
      fifo_.write(bytes);
    } else {
      session_.type(bytes);
    }
  }

  // Brings the program to the state the unfinished key comes in.
  testing::AssertionResult prepare() {
    if (testing::AssertionResult prompt = wait_for_prompt(session_); !prompt) return prompt;
    if (form_ == Form::kResultPage) {
      keys("3.7\r");
      return wait_for_result_page(session_, kValuesFor3Point7Mhz);
    }
    keys("3.7");
    return session_.wait_until("3.7 in the entry", [&] { return at_prompt(session_, "3.7"); });
  }

  // Types the first bytes of a key and waits until the program has read
  // them and waits for the rest.
  testing::AssertionResult begin_key(std::string_view bytes) {
    const long long before = session_.program_bytes_read();
    if (before < 0) return testing::AssertionFailure() << "the program's reads cannot be told";
    keys(bytes);
    // Read, not merely gone from the queue: the terminal hands typed bytes
    // on to the program's side a moment later.
    const auto total = before + static_cast<long long>(bytes.size());
    return session_.wait_until("the key's first bytes read, the program waiting", [&] {
      return session_.program_bytes_read() >= total && session_.program_asleep();
    });
  }

 private:
  static std::vector<std::string> command(Form form, const std::string& fifo) {
    switch (form) {
      case Form::kEntry:
      case Form::kResultPage: return {"/bin/sh", "-c", "exec \"$BOBTALE_BINARY\""};
      case Form::kEchoedEntry: return {"/bin/sh", "-c", "exec \"$BOBTALE_BINARY\" > /dev/null"};
      case Form::kPipe: return {"/bin/sh", "-c", "exec \"$BOBTALE_BINARY\" < \"$0\"", fifo};
    }
    return {};
  }

  Form form_;
  Fifo fifo_;
  PtySession session_;
};

struct UnfinishedCase {
  const char* name;
  Form form;
  const char* begun;  // the key's first bytes: a lone ESC, or a UTF-8 lead byte
  int signal;
};

void PrintTo(const UnfinishedCase& c, std::ostream* out) { *out << c.name; }

bool is_esc(const UnfinishedCase& c) { return std::string_view(c.begun) == "\x1b"; }

// After the key has settled the program goes on: a lone ESC is the Esc key
// (it erases the entry, answers the result page), a lead byte without its
// rest is dropped and the Enter after it is taken.
testing::AssertionResult goes_on(FormRun& run, const UnfinishedCase& c) {
  PtySession& session = run.session();
  if (run.form() == Form::kResultPage) {
    if (!is_esc(c)) run.keys("\r");
    return wait_for_prompt(session);
  }
  if (is_esc(c)) {
    return session.wait_until("the entry erased by Esc", [&] { return at_prompt(session, ""); });
  }
  run.keys("\r");
  if (run.form() == Form::kEchoedEntry) {
    return session.wait_until("the entry's line ended", [&] {
      return session.cursor_row() == kPromptRow + 1 && session.cursor_column() == 1;
    });
  }
  return wait_for_result_page(session, kValuesFor3Point7Mhz);
}

class UnfinishedKey : public testing::TestWithParam<UnfinishedCase> {};

TEST_P(UnfinishedKey, ASignalIsActedOnAndTheKeySettles) {
  const UnfinishedCase& c = GetParam();
  FormRun run(c.form);
  PtySession& session = run.session();
  ASSERT_TRUE(run.prepare());
  ASSERT_TRUE(run.begin_key(c.begun));
  const long long before = session.program_bytes_read();
  session.send_signal(c.signal);
  if (c.signal == SIGTSTP) {
    // Stopped inside the key, then continued, as by `fg`.
    ASSERT_TRUE(
        session.wait_until("the program stopped", [&] { return session.program_stopped(); }));
    session.send_signal(SIGCONT);
  }
  if (c.signal != SIGTERM) {
    // Taken (the wake of the signal read) and acted on, the program waits
    // again: nothing typed after it can have ended the key first.
    ASSERT_TRUE(session.wait_until("the signal taken, the program waiting again", [&] {
      return session.program_bytes_read() > before && session.program_asleep();
    }));
    EXPECT_TRUE(goes_on(run, c));
    // And an ending signal still ends it.
    session.send_signal(SIGTERM);
  }
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(128 + SIGTERM));
  if (c.form == Form::kEchoedEntry) {
    // No drawing: the modes given back, and the shell's line of its own.
    const std::optional<termios> modes = session.termios_now();
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(termios_differences(session.initial_termios(), *modes), "");
    EXPECT_EQ(session.cursor_column(), 1);
  } else {
    EXPECT_TRUE(terminal_handed_back(session));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FormsAndSignals, UnfinishedKey,
    testing::Values(
        UnfinishedCase{"EscInTheEntryThenResize", Form::kEntry, "\x1b", SIGWINCH},
        UnfinishedCase{"EscInTheEntryThenContinue", Form::kEntry, "\x1b", SIGCONT},
        UnfinishedCase{"EscInTheEntryThenTerm", Form::kEntry, "\x1b", SIGTERM},
        UnfinishedCase{"LeadByteInTheEntryThenResize", Form::kEntry, "\xc3", SIGWINCH},
        UnfinishedCase{"LeadByteInTheEntryThenContinue", Form::kEntry, "\xc3", SIGCONT},
        UnfinishedCase{"LeadByteInTheEntryThenTerm", Form::kEntry, "\xc3", SIGTERM},
        UnfinishedCase{"LeadByteInTheEntryThenStop", Form::kEntry, "\xc3", SIGTSTP},
        UnfinishedCase{"EscOnTheResultPageThenResize", Form::kResultPage, "\x1b", SIGWINCH},
        UnfinishedCase{"EscOnTheResultPageThenTerm", Form::kResultPage, "\x1b", SIGTERM},
        UnfinishedCase{"LeadByteOnTheResultPageThenContinue", Form::kResultPage, "\xe2\x94",
                       SIGCONT},
        UnfinishedCase{"LeadByteOnTheResultPageThenTerm", Form::kResultPage, "\xe2\x94", SIGTERM},
        UnfinishedCase{"EscInTheEchoedEntryThenResize", Form::kEchoedEntry, "\x1b", SIGWINCH},
        UnfinishedCase{"LeadByteInTheEchoedEntryThenContinue", Form::kEchoedEntry, "\xc3",
                       SIGCONT},
        UnfinishedCase{"LeadByteInTheEchoedEntryThenTerm", Form::kEchoedEntry, "\xc3", SIGTERM},
        UnfinishedCase{"EscFromAPipeThenResize", Form::kPipe, "\x1b", SIGWINCH},
        UnfinishedCase{"EscFromAPipeThenTerm", Form::kPipe, "\x1b", SIGTERM},
        UnfinishedCase{"LeadByteFromAPipeThenResize", Form::kPipe, "\xc3", SIGWINCH},
        UnfinishedCase{"LeadByteFromAPipeThenTerm", Form::kPipe, "\xc3", SIGTERM},
        UnfinishedCase{"LeadByteFromAPipeThenContinue", Form::kPipe, "\xc3", SIGCONT},
        UnfinishedCase{"EscFromAPipeThenStop", Form::kPipe, "\x1b", SIGTSTP}),
    test_support::named_by(&UnfinishedCase::name));
// clang-format on

// The processor time the process has used so far, in nanoseconds, from its
// CPU clock.
std::int64_t cpu_time_ns(pid_t pid) {
  clockid_t clock{};
  if (clock_getcpuclockid(pid, &clock) != 0) return -1;
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return -1;
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The most processor time the program may use while it waits for the rest
// of a key and repaints the page at each of a few resizes: a repaint costs
// well under a millisecond, a wait nothing; a wait that spins uses all the
// time it lasts.
constexpr std::int64_t kWaitingCpuNs = 20'000'000;
constexpr int kResizes = 4;

TEST(UnfinishedKeyWaits, UseNoProcessorTimeThroughSignals) {
  // Measured from one event to the next, not over a stretch of time: from
  // the key's first byte read, the program asleep, through each resize
  // acted on (the page drawn again) with the program asleep again.
  for (const Form form : {Form::kEntry, Form::kPipe}) {
    SCOPED_TRACE(form == Form::kEntry ? "keys from the terminal" : "keys from a pipe");
    FormRun run(form);
    PtySession& session = run.session();
    ASSERT_TRUE(run.prepare());
    // A character of three bytes without its last: its rest may take a second.
    ASSERT_TRUE(run.begin_key("\xe2\x94"));
    const std::int64_t before = cpu_time_ns(session.pid());
    ASSERT_GE(before, 0);
    for (int i = 0; i < kResizes; ++i) {
      const std::size_t written = session.output_bytes().size();
      session.send_signal(SIGWINCH);
      ASSERT_TRUE(session.wait_until("the page drawn again, the program waiting",
                                     [&] {
                                       return session.output_bytes().size() > written &&
                                              session.unread_output_bytes() == 0 &&
                                              session.program_asleep();
                                     }))
          << "resize " << i + 1;
    }
    const std::int64_t used = cpu_time_ns(session.pid()) - before;
    EXPECT_LT(used, kWaitingCpuNs) << used / 1000 << " us of processor time";
    run.keys("\r");
    EXPECT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
    session.send_signal(SIGTERM);
    EXPECT_EQ(session.wait_exit(), ExitStatus::exited(128 + SIGTERM));
  }
}

}  // namespace
}  // namespace test_support
