// The speed of the number text and the number syntax against the C
// library's own routines on the same values: format_number against
// snprintf "%.16Lg", parse_number_text against strtold. Each benchmark runs
// once over the whole set of values per iteration. And one calculation's
// pure work, the reference of the pipe figure. Built once for each form of
// Extended (bobtale_number_speed, and bobtale_number_speed_software where
// the program itself has the x87 form); the C library's routines are the same.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/antenna_dimensions.h"
#include "app/result_screen.h"
#include "console/numbers/number_display.h"
#include "console/numbers/number_syntax.h"
#include "runtime/arithmetic/arithmetic.h"

namespace {

using runtime::Extended;

// The seed of the generated values, fixed so that every run measures the same set.
constexpr unsigned kSeed = 3700;
constexpr int kGeneratedFrequencies = 24;
constexpr int kGeneratedTexts = 40;
constexpr int kRangeTexts = 1000;

// Frequencies the operator types, from the pages' worked values.
constexpr float kTypicalFrequencies[] = {3.7f,    14.2f,  1000.0f, 10000.0f,
                                         0.0001f, 1e-30f, 7.05f,   28.5f};

// Returns the three lengths of a frequency in metres, as the result page
// hands them to the number display: the centimetres divided by 100 in
// extended precision.
void add_lengths(float frequency_mhz, std::vector<Extended>& values) {
  const app::AntennaDimensions d = app::compute_dimensions(frequency_mhz);
  for (float cm : {d.top_wire_cm, d.section_cm, d.vertical_cm})
    values.push_back(static_cast<Extended>(cm) / 100);
}

// The displayed values: the lengths of the typical frequencies (40.71, 0.07,
// 1.5064E+32, 3012800, ...) and of seeded frequencies spread evenly in
// magnitude from 10^-6 to 10^5 MHz.
const std::vector<Extended>& displayed_values() {
  static const std::vector<Extended> values = [] {
    std::vector<Extended> out;
    for (float f : kTypicalFrequencies) add_lengths(f, out);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> magnitude(-6.0, 5.0);
    for (int i = 0; i < kGeneratedFrequencies; ++i)
      add_lengths(static_cast<float>(std::pow(10.0, magnitude(random))), out);
    return out;
  }();
  return values;
}

// The typed texts: the worked entries ("3.7", "14.2", "1E-30", "0.0001", ...)
// and seeded frequencies written with 1 to 5 significant digits.
const std::vector<std::string>& typed_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out = {"3.7",  "14.2", "1E-30", "0.0001", "1000", "10000",
                                    "7.05", "28.5", "-3.7",  "0",      "1e6",  "144.3"};
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> magnitude(-4.0, 4.0);
    std::uniform_int_distribution<int> digits(1, 5);
    for (int i = 0; i < kGeneratedTexts; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "%.*g", digits(random), std::pow(10.0, magnitude(random)));
      out.emplace_back(text);
    }
    return out;
  }();
  return texts;
}

void format_number(benchmark::State& state) {
  const std::vector<Extended>& values = displayed_values();
  for (auto _ : state) {
    for (Extended value : values) {
      console::NumberText text = console::format_number(value);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// The displayed values as the C library's long double.
const std::vector<long double>& displayed_long_doubles() {
  static const std::vector<long double> values = [] {
    std::vector<long double> out;
    for (Extended value : displayed_values()) out.push_back(static_cast<long double>(value));
    return out;
  }();
  return values;
}

void snprintf_Lg(benchmark::State& state) {
  const std::vector<long double>& values = displayed_long_doubles();
  for (auto _ : state) {
    for (long double value : values) {
      char text[40];
      const int length = std::snprintf(text, sizeof text, "%.16Lg", value);
      benchmark::DoNotOptimize(length);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void parse_number_text(benchmark::State& state) {
  const std::vector<std::string>& texts = typed_texts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      console::ParsedNumber parsed = console::parse_number_text(text.data(), text.size());
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void strtold(benchmark::State& state) {
  const std::vector<std::string>& texts = typed_texts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      char* end = nullptr;
      long double value = std::strtold(text.c_str(), &end);
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

// One calculation's work: the typed line parsed, the three lengths
// computed, the six numbers of the result page formatted (the top wire once,
// the section twice, the vertical three times), as the page shows them in
// metres.
void calculate_page_numbers(const std::string& line) {
  const console::ParsedNumber parsed = console::parse_number_text(line.data(), line.size());
  const app::AntennaDimensions d = app::compute_dimensions(runtime::store_single(parsed.value));
  const Extended metres[6] = {
      static_cast<Extended>(d.top_wire_cm) / 100, static_cast<Extended>(d.section_cm) / 100,
      static_cast<Extended>(d.section_cm) / 100,  static_cast<Extended>(d.vertical_cm) / 100,
      static_cast<Extended>(d.vertical_cm) / 100, static_cast<Extended>(d.vertical_cm) / 100};
  for (Extended value : metres) {
    console::NumberText text = console::format_number(value);
    benchmark::DoNotOptimize(text);
  }
}

// The program's own work for one calculation of the pipe figure.
void one_calculation(benchmark::State& state) {
  const std::string line = "14";
  for (auto _ : state) {
    calculate_page_numbers(line);
  }
  state.SetItemsProcessed(state.iterations());
}

// Frequencies as a user types them over the whole range of the table
// figures: 0.1 to 3000 MHz, 1 to 6 decimals, seeded.
const std::vector<std::string>& range_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> frequency(0.1, 3000.0);
    std::uniform_int_distribution<int> decimals(1, 6);
    for (int i = 0; i < kRangeTexts; ++i) {
      char text[32];
      const int places = decimals(random);
      std::snprintf(text, sizeof text, "%.*f", places, frequency(random));
      out.emplace_back(text);
    }
    return out;
  }();
  return texts;
}

// The same work for the frequencies of the whole range, one a calculation
// in turn: the reference of the pipe figure over that range.
void one_calculation_over_range(benchmark::State& state) {
  const std::vector<std::string>& texts = range_texts();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& line = texts[next];
    next = next + 1 == texts.size() ? 0 : next + 1;
    calculate_page_numbers(line);
  }
  state.SetItemsProcessed(state.iterations());
}

// One calculation as the program itself now does it: the same, but the six
// texts as the result page makes them (shown_length_text: the whole
// centimetres written straight, wherever they can be).
void one_calculation_as_the_page(benchmark::State& state) {
  const std::string line = "14";
  for (auto _ : state) {
    const console::ParsedNumber parsed = console::parse_number_text(line.data(), line.size());
    const app::AntennaDimensions d = app::compute_dimensions(runtime::store_single(parsed.value));
    const runtime::Single lengths[6] = {d.top_wire_cm, d.section_cm,  d.section_cm,
                                        d.vertical_cm, d.vertical_cm, d.vertical_cm};
    for (runtime::Single length : lengths) {
      console::NumberText text = app::shown_length_text(length, 0);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(format_number);
BENCHMARK(one_calculation);
BENCHMARK(one_calculation_over_range);
BENCHMARK(one_calculation_as_the_page);
BENCHMARK(snprintf_Lg);
BENCHMARK(parse_number_text);
BENCHMARK(strtold);

}  // namespace

int main(int argc, char** argv) {
  // The program's arithmetic mode, as the number code runs in it.
  runtime::set_arithmetic_mode();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
