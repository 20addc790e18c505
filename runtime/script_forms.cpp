#include "runtime/script_forms.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frequency_answers.h"
#include "app/frequency_text.h"
#include "app/table_line.h"
#include "console/numbers/number_syntax.h"
#include "console/screen/text_screen.h"
#include "console/system/held_output.h"
#include "console/system/standard_error.h"
#include "console/system/standard_streams.h"
#include "console/system/whole_write.h"
#include "runtime/arithmetic/run_time_error.h"
#include "runtime/command_answers.h"
#include "runtime/decisions/end_decision.h"
#include "runtime/decisions/error_report.h"
#include "runtime/decisions/exit_status.h"
#include "runtime/decisions/shown_input.h"
#include "runtime/version.h"

namespace runtime {
namespace {

// Ends a script form as the end table decides for `cause`: `line` on
// standard error when the end tells its failure. Returns the status. A
// failed write ends the form by exit_status_after_write.
int end_form(console::SystemCalls& calls, EndCause cause, std::string_view line) {
  EndInput input;
  input.cause = cause;
  input.form = EndForm::kScript;
  input.output = console::OutputState{console::OutputForm::kPlain, false, false};
  const EndDecision decision = decide_end(input);
  if (decision.tell_failure) console::write_to_standard_error(calls, line);
  return decision.status;
}

// The arithmetic mode and the error end of a script form, for its run: a
// run-time error raised while one frequency is computed is thrown through
// the calculation and caught where that frequency is answered, so that the
// form stops through its own end, not the process.
class ScriptErrorEnd {
 public:
  ScriptErrorEnd() {
    reset_run_state();
    set_error_end(&throw_run_time_error);
  }
  ~ScriptErrorEnd() { set_error_end(nullptr); }
  ScriptErrorEnd(const ScriptErrorEnd&) = delete;
  ScriptErrorEnd& operator=(const ScriptErrorEnd&) = delete;
};

// Whether a table line, its line end taken off, holds nothing but the
// blanks that may stand around a frequency.
bool is_line_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), console::is_entry_blank);
}

// One run of a script form: standard output with the answers held for it
// (HeldOutput), the screen the pages are drawn on, the text of one page, and
// the unit of the table.
class ScriptRun {
 public:
  ScriptRun(console::SystemCalls& calls, LengthUnit unit) : calls_(calls), unit_(unit) {
    // A table line takes 8 bytes at least.
    line_ends_.reserve(console::HeldOutput::kHeldBytes / 8 + 1);
  }

  // Writes `text` at once; returns the exit status, 0 when written.
  int write(std::string_view text) {
    int error = 0;
    const console::WriteStatus status = console::write_whole(calls_, STDOUT_FILENO, text, error);
    return exit_status_after_write(calls_, status, error);
  }

  // Holds a whole answer, writing what is held first when the answer would
  // take it past its bound. Returns the exit status, 0 when held.
  int hold(std::string_view text) {
    if (!held_.has_room_for(text.size())) {
      if (const int status = flush()) return status;
    }
    held_.hold(text);
    return kExitNormal;
  }

  // Writes what is held; returns the exit status, 0 when written. When the
  // write fails, failed_line_end() tells where the input line of the first
  // table line not wholly written ends.
  int flush() {
    int error = 0;
    const console::WriteStatus status = held_.write([&](std::string_view& rest) {
      return console::write_whole_rest(calls_, STDOUT_FILENO, rest, error);
    });
    if (status != console::WriteStatus::kWritten) {
      const std::string_view written = held_.written();
      const auto whole_lines =
          static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'));
      if (whole_lines < line_ends_.size()) failed_line_end_ = line_ends_[whole_lines];
      held_.clear();
    }
    line_ends_.clear();
    return exit_status_after_write(calls_, status, error);
  }

  // Computes and holds the answer to one frequency: its table line or its
  // result page; `line_end` is where the input line of a table line ends,
  // for a table of standard input. Returns the exit status, 0 when held; a
  // run-time error is reported and nothing of that frequency is held.
  int answer(const app::FrequencyText& frequency, bool table,
             std::optional<std::uint64_t> line_end = std::nullopt) {
    try {
      const app::AntennaDimensions dimensions = app::compute_frequency(frequency.value);
      if (!table) {
        app::write_result_page(screen_, dimensions, page_);
        return hold(page_);
      }
      line_.clear();
      if (unit_ == LengthUnit::kFeet) {
        app::append_feet_table_line(frequency.text, dimensions, line_);
      } else {
        app::append_table_line(frequency.text, dimensions, line_);
      }
    } catch (const RaisedRunTimeError& error) {
      // The report as the screen's report line shows it: no trailing blank.
      const ErrorReportText report_text = error_report_text(error.number, error.location);
      std::string_view report = report_text.view();
      while (!report.empty() && report.back() == ' ') report.remove_suffix(1);
      return stop(EndCause::kRunTimeError, std::string(kProgramName) + ": " +
                                               shown_input(frequency.text) + ": " +
                                               std::string(report) + "\n");
    }
    if (const int status = hold(line_)) return status;
    if (line_end) line_ends_.push_back(*line_end);
    return kExitNormal;
  }

  // Reports a text that is no frequency (`cause`: a refused line or
  // argument), after what is held; returns the status.
  int refuse(std::string_view text, EndCause cause) {
    const std::string message = "not a frequency in MHz: '" + shown_input(text) + "'";
    return stop(cause, std::string(kProgramName) + ": " + message + "\n");
  }

  // Writes what is held, then ends as the end table says for `cause`, with
  // `line`; a failed output ends the form instead (its line is then the one
  // line).
  int stop(EndCause cause, const std::string& line) {
    if (const int status = flush()) return status;
    return end_form(calls_, cause, line);
  }

  bool holds_answers() const { return !held_.empty(); }
  std::string_view table_header() const {
    return unit_ == LengthUnit::kFeet ? app::kFeetTableHeader : app::kTableHeader;
  }
  std::optional<std::uint64_t> failed_line_end() const { return failed_line_end_; }
  console::SystemCalls& calls() { return calls_; }

 private:
  console::SystemCalls& calls_;
  const LengthUnit unit_;
  console::TextScreen screen_;
  std::string page_;
  std::string line_;  // one table line
  console::HeldOutput held_;
  std::vector<std::uint64_t> line_ends_;  // of the table lines held, in order
  std::optional<std::uint64_t> failed_line_end_;
};

// The answers to the frequency arguments, every one of them read first: an
// argument that is no frequency is a usage error, and nothing is computed.
int answer_arguments(ScriptRun& run, const std::vector<std::string>& arguments, bool table) {
  std::vector<app::FrequencyText> frequencies;
  for (const std::string& argument : arguments) {
    const std::optional<app::FrequencyText> frequency = app::read_frequency_text(argument);
    if (!frequency) return run.refuse(argument, EndCause::kRefusedArgument);
    frequencies.push_back(*frequency);
  }
  if (table) {
    if (const int status = run.hold(run.table_header())) return status;
  }
  for (const app::FrequencyText& frequency : frequencies) {
    if (const int status = run.answer(frequency, table)) return status;
  }
  return run.flush();
}

// Answers one line of table input, its line end taken off, which ends at
// `line_end` of the input; blank lines are skipped, and a line longer than
// a frequency text can be is refused. Returns the exit status, 0 to go on.
int answer_line(ScriptRun& run, std::string_view line, std::uint64_t line_end) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() <= app::kLongestFrequencyText && is_line_blank(line)) return kExitNormal;
  const std::optional<app::FrequencyText> frequency = app::read_frequency_text(line);
  if (!frequency) return run.refuse(line, EndCause::kRefusedLine);
  return run.answer(*frequency, true, line_end);
}

// Whether standard input has a byte (or its end) to read now, without a
// wait. A poll that fails tells nothing: then it is taken as a wait.
bool input_ready(console::SystemCalls& calls) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int found = console::retrying_eintr([&] { return calls.poll(&input, 1, 0); });
  return found > 0 && input.revents != 0;
}

// Reads standard input; returns the byte count, 0 at its end, -1 after a
// read error (errno set) or a failed write of what was held (`status` set).
// What is held is written before every wait: before a read that would wait,
// and before waiting on a non-blocking input that a readiness check found
// ready and the read then found empty. Interruptions are retried.
ssize_t read_input(ScriptRun& run, char* buffer, std::size_t size, int& status) {
  console::SystemCalls& calls = run.calls();
  if (run.holds_answers() && !input_ready(calls)) {
    if ((status = run.flush())) return -1;
  }
  for (;;) {
    const ssize_t count = calls.read(STDIN_FILENO, buffer, size);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if ((status = run.flush())) return -1;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (calls.poll(&input, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

// The start of a line that the next block goes on with: at most the bytes
// that show that a line is longer than a frequency text can be (a CR may
// still come before its LF), never more.
class LineStart {
 public:
  static constexpr std::size_t kCapacity = app::kLongestFrequencyText + 2;

  std::string_view view() const { return {bytes_, size_}; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

  // Goes on with `more`, without its LF; returns how many bytes of it are
  // taken, fewer than its size once the line is too long.
  std::size_t append(std::string_view more) {
    std::size_t taken = 0;
    while (taken < more.size() && !too_long()) bytes_[size_++] = more[taken++];
    return taken;
  }

  // Whether the line has passed the longest frequency text, whatever comes.
  bool too_long() const {
    return size_ == kCapacity || (size_ == kCapacity - 1 && bytes_[size_ - 1] != '\r');
  }

 private:
  char bytes_[kCapacity] = {};
  std::size_t size_ = 0;
};

// The table of the frequencies on standard input, one a line (LF or CR LF;
// the last line may lack its line end). The header is written at once.
// When the table stops early, a seekable input is left just after the line
// it stopped at (the first whose answer was not written, when the output
// failed), or just after the byte at which a line became too long.
int answer_input(ScriptRun& run) {
  if (const int status = run.write(run.table_header())) return status;
  // Asked now: a terminal that has hung up may no longer say it is one.
  const bool input_terminal = run.calls().isatty(STDIN_FILENO) == 1;
  // A terminal's end of input and its read error are its hang-up when it
  // reports one, whatever became of SIGHUP (caught, ignored or blocked).
  const auto hung_up = [&] {
    return input_terminal && console::reports_hang_up(run.calls(), STDIN_FILENO);
  };
  // Standard input is read in blocks as large as the answers' (a line may
  // span blocks).
  std::vector<char> block(console::HeldOutput::kHeldBytes);
  LineStart partial;
  std::uint64_t read = 0;  // the bytes read so far
  int status = kExitNormal;
  std::uint64_t stopped_at = 0;  // where the table stopped, when it did
  while (status == kExitNormal) {
    const ssize_t count = read_input(run, block.data(), block.size(), status);
    if (status != kExitNormal) break;
    if (count < 0) {
      const int error = errno;
      status = hung_up() ? run.stop(EndCause::kHangUp, "")
                         : run.stop(EndCause::kIoError, console::error_line("read", error));
      stopped_at = read;
      break;
    }
    if (count == 0 && hung_up()) {
      status = run.stop(EndCause::kHangUp, "");
      stopped_at = read;
      break;
    }
    if (count == 0) {
      if (!partial.empty()) status = answer_line(run, partial.view(), read);
      if (status == kExitNormal) status = run.flush();
      stopped_at = read;
      break;
    }
    const std::uint64_t block_start = read;
    read += static_cast<std::uint64_t>(count);
    const std::string_view bytes(block.data(), static_cast<std::size_t>(count));
    std::size_t start = 0;
    while (status == kExitNormal && start < bytes.size()) {
      const std::size_t end = bytes.find('\n', start);
      std::string_view piece =
          bytes.substr(start, end == std::string_view::npos ? end : end - start);
      if (!partial.empty() || end == std::string_view::npos) {
        const std::size_t taken = partial.append(piece);
        if (partial.too_long()) {
          start += taken;
          status = run.refuse(partial.view(), EndCause::kRefusedLine);
          break;
        }
        if (end == std::string_view::npos) {
          start = bytes.size();
          break;
        }
        piece = partial.view();
      }
      start = end + 1;
      status = answer_line(run, piece, block_start + start);
      partial.clear();
    }
    stopped_at = block_start + start;
  }
  if (run.failed_line_end()) stopped_at = *run.failed_line_end();
  if (status != kExitNormal && stopped_at < read) {
    // Ignored: a pipe cannot take bytes back (ESPIPE), and the status is
    // the table's either way.
    (void)run.calls().lseek(STDIN_FILENO, -static_cast<off_t>(read - stopped_at), SEEK_CUR);
  }
  return status;
}

}  // namespace

int run_script_form(const CommandLine& command, console::SystemCalls& calls) {
  // First of all, so that no descriptor opened later lands on 0, 1 or 2;
  // then the descriptors the form uses are checked as the calculator's
  // start-up does.
  const console::StandardDescriptors found = console::reopen_closed_standard_descriptors(calls);
  const bool table = command.action == CommandAction::kPrintTable;
  const bool reads_input = table && command.frequencies.empty();
  if (const char* message = console::check_standard_streams(found, calls, reads_input)) {
    return end_form(calls, EndCause::kStartCheckFailed, message);
  }
  const ScriptErrorEnd error_end;
  ScriptRun run(calls, command.unit);
  if (reads_input) return answer_input(run);
  return answer_arguments(run, command.frequencies, table);
}

}  // namespace runtime
