#include "runtime/script_forms.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frequency_answers.h"
#include "console/text_screen.h"
#include "runtime/error_report.h"
#include "runtime/exit_status.h"
#include "runtime/run_time_error.h"
#include "runtime/version.h"

namespace runtime {
namespace {

// Standard input is read in blocks of this size; a line may span blocks.
constexpr std::size_t kInputBlockBytes = 64 * 1024;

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

bool is_line_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// One run of a script form: standard output, the screen the pages are drawn
// on, and the text of one answer.
class ScriptRun {
 public:
  explicit ScriptRun(console::SystemCalls& calls) : calls_(calls) {}

  // Writes the text of a whole answer; returns the exit status, 0 when
  // written.
  int write(std::string_view text) {
    int error = 0;
    const console::WriteStatus status = console::write_whole(calls_, STDOUT_FILENO, text, error);
    return write_status(calls_, status, error);
  }

  // Computes and writes the answer to one frequency: its table line or its
  // result page. Returns the exit status, 0 when written; a run-time error
  // is reported and nothing of that frequency is written.
  int answer(const app::FrequencyText& frequency, bool table) {
    try {
      const app::AntennaDimensions dimensions = app::compute_frequency(frequency.value);
      if (table) {
        answer_.clear();
        app::append_table_line(frequency.text, dimensions, answer_);
      } else {
        app::write_result_page(screen_, dimensions, answer_);
      }
    } catch (const RaisedRunTimeError& error) {
      // The report as the screen's report line shows it: no trailing blank.
      const ErrorReportText report_text = error_report_text(error.number, error.location);
      std::string_view report = report_text.view();
      while (!report.empty() && report.back() == ' ') report.remove_suffix(1);
      print_message(std::string(frequency.text) + ": " + std::string(report));
      return kExitFailure;
    }
    return write(answer_);
  }

  // Reports a text that is no frequency.
  void refuse(std::string_view text) {
    print_message("not a frequency in MHz: '" + std::string(text) + "'");
  }

  // Writes "bobtale: <message>" as a line on standard error.
  void print_message(const std::string& message) {
    console::write_to_standard_error(calls_, std::string(kProgramName) + ": " + message + "\n");
  }

  console::SystemCalls& calls() { return calls_; }

 private:
  console::SystemCalls& calls_;
  console::TextScreen screen_;
  std::string answer_;
};

// The answers to the frequency arguments, every one of them read first: an
// argument that is no frequency is a usage error, and nothing is computed.
int answer_arguments(ScriptRun& run, const std::vector<std::string>& arguments, bool table) {
  std::vector<app::FrequencyText> frequencies;
  for (const std::string& argument : arguments) {
    const std::optional<app::FrequencyText> frequency = app::read_frequency_text(argument);
    if (!frequency) {
      run.refuse(argument);
      return kExitUsage;
    }
    frequencies.push_back(*frequency);
  }
  if (table) {
    if (const int status = run.write(app::kTableHeader)) return status;
  }
  for (const app::FrequencyText& frequency : frequencies) {
    if (const int status = run.answer(frequency, table)) return status;
  }
  return kExitNormal;
}

// Answers one line of table input, its line end taken off; blank lines are
// skipped. Returns the exit status, 0 to go on.
int answer_line(ScriptRun& run, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (is_line_blank(line)) return kExitNormal;
  const std::optional<app::FrequencyText> frequency = app::read_frequency_text(line);
  if (!frequency) {
    run.refuse(line);
    return kExitFailure;
  }
  return run.answer(*frequency, true);
}

// Reads standard input; returns the byte count, 0 at its end, -1 after a
// read error (errno set). Interruptions are retried, and a non-blocking
// input is waited for.
ssize_t read_input(console::SystemCalls& calls, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = calls.read(STDIN_FILENO, buffer, size);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (calls.poll(&input, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

// The table of the frequencies on standard input, one a line (LF or CR LF;
// the last line may lack its line end). Each line is written as soon as it
// is computed. When the table stops early, a seekable input is left just
// after the line it stopped at.
int answer_input(ScriptRun& run) {
  if (const int status = run.write(app::kTableHeader)) return status;
  std::vector<char> block(kInputBlockBytes);
  std::string partial;  // the start of a line that the next block goes on with
  for (;;) {
    const ssize_t count = read_input(run.calls(), block.data(), block.size());
    if (count < 0) {
      console::write_to_standard_error(run.calls(), console::error_line("read", errno));
      return kExitFailure;
    }
    if (count == 0) break;
    const std::string_view bytes(block.data(), static_cast<std::size_t>(count));
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
         end = bytes.find('\n', start)) {
      std::string_view line = bytes.substr(start, end - start);
      if (!partial.empty()) line = partial.append(line);
      start = end + 1;
      const int status = answer_line(run, line);
      partial.clear();
      if (status != kExitNormal) {
        // Ignored: a pipe cannot take bytes back (ESPIPE), and the status is
        // the table's either way.
        if (start < bytes.size()) {
          (void)run.calls().lseek(STDIN_FILENO, -static_cast<off_t>(bytes.size() - start),
                                  SEEK_CUR);
        }
        return status;
      }
    }
    partial.append(bytes.substr(start));
  }
  return partial.empty() ? kExitNormal : answer_line(run, partial);
}

}  // namespace

int run_script_form(const CommandLine& command, console::SystemCalls& calls) {
  const ScriptErrorEnd error_end;
  ScriptRun run(calls);
  const bool table = command.action == CommandAction::kPrintTable;
  if (table && command.frequencies.empty()) return answer_input(run);
  return answer_arguments(run, command.frequencies, table);
}

}  // namespace runtime
