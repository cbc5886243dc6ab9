// The text and encoding tools through run_tool: a 100-byte input each (the
// typical request), and 1 MiB inputs to show the cost stays linear.
#include <benchmark/benchmark.h>

#include <string>

#include "pelloriand/tool.h"

namespace {

using namespace pelloriand;

// `unit` repeated up to `size` bytes.
std::string repeat(std::string_view unit, std::size_t size) {
  // The reserve leaves room for one extra unit, because the last append can overshoot `size` by up
  // to unit.size() - 1 bytes before resize trims it. For example, a 24-byte unit at size 100 grows
  // to 120 bytes, then is cut to 100.
  std::string s;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  s.resize(size);
  return s;
}

void run(benchmark::State& state, std::string_view tool, const std::string& input,
         const ToolOptions* options = nullptr) {
  // One untimed call first; if the tool refuses the input, the benchmark is skipped, so no timing
  // is taken from the error path.
  if (!run_tool(tool, input, options).is_ok()) state.SkipWithError("tool failed");
  for (auto _ : state) benchmark::DoNotOptimize(run_tool(tool, input, options));
  // Throughput is the number of iterations times the input bytes. For example, 1,000,000
  // iterations of a 100-byte input report 100,000,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

constexpr std::size_t SMALL = 100;
// 1,048,576 bytes (1 MiB).
constexpr std::size_t LARGE = 1 << 20;

const ToolOptions TITLE{{"target", "title"}};
const ToolOptions SNAKE{{"target", "snake"}};

void BM_Slug(benchmark::State& state) {
  run(state, "slug", repeat("Hello World userID2Name ", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Slug)->Arg(SMALL)->Arg(LARGE);

void BM_CaseCamel(benchmark::State& state) {
  run(state, "case", repeat("Hello World userID2Name ", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CaseCamel)->Arg(SMALL)->Arg(LARGE);

void BM_CaseSnakeAccented(benchmark::State& state) {
  run(state, "case", repeat("Ärger über straße ", static_cast<std::size_t>(state.range(0))),
      &SNAKE);
}
BENCHMARK(BM_CaseSnakeAccented)->Arg(SMALL)->Arg(LARGE);

void BM_CaseTitle(benchmark::State& state) {
  run(state, "case", repeat("the lord of the rings ", static_cast<std::size_t>(state.range(0))),
      &TITLE);
}
BENCHMARK(BM_CaseTitle)->Arg(SMALL)->Arg(LARGE);

void BM_UrlEncode(benchmark::State& state) {
  run(state, "url", repeat("a b&c=d/é ", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_UrlEncode)->Arg(SMALL)->Arg(LARGE);

void BM_UrlDecode(benchmark::State& state) {
  run(state, "url", repeat("caf%C3%A9+x", static_cast<std::size_t>(state.range(0))));
}
// "caf%C3%A9+x" is 11 bytes, so both sizes are whole multiples of it (99 and 1,048,575). The cut
// never splits a percent escape.
BENCHMARK(BM_UrlDecode)->Arg(99)->Arg(LARGE / 11 * 11);

void BM_UrlAllPercent(benchmark::State& state) {
  // A megabyte made only of '%' bytes, with no hex digits after any of them.
  run(state, "url", std::string(static_cast<std::size_t>(state.range(0)), '%'));
}
BENCHMARK(BM_UrlAllPercent)->Arg(LARGE);

void BM_Base64Encode(benchmark::State& state) {
  run(state, "base64", repeat("hello world, ", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Base64Encode)->Arg(SMALL)->Arg(LARGE);

void BM_Base64Decode(benchmark::State& state) {
  run(state, "base64", repeat("aGVsbG8g", static_cast<std::size_t>(state.range(0))));
}
// Both sizes are multiples of 4, the base64 group length. At 100 bytes the cut falls after "aGVs",
// which is a whole group.
BENCHMARK(BM_Base64Decode)->Arg(SMALL / 4 * 4)->Arg(LARGE);

void BM_HtmlEscape(benchmark::State& state) {
  run(state, "html", repeat("Tom & Jerry's <b> ", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_HtmlEscape)->Arg(SMALL)->Arg(LARGE);

void BM_HtmlUnescape(benchmark::State& state) {
  run(state, "html", repeat("&lt;b&gt;&#x42;", static_cast<std::size_t>(state.range(0))));
}
// "&lt;b&gt;&#x42;" is 15 bytes, so the sizes are 90 and 1,048,575, and every reference stays
// whole.
BENCHMARK(BM_HtmlUnescape)->Arg(SMALL / 15 * 15)->Arg(LARGE / 15 * 15);

void BM_HtmlAllAmpHash(benchmark::State& state) {
  // 524,288 "&#" pairs, with only the final "1;" after them.
  run(state, "html", repeat("&#", static_cast<std::size_t>(state.range(0))) + "1;");
}
BENCHMARK(BM_HtmlAllAmpHash)->Arg(LARGE);

void BM_UuidRead(benchmark::State& state) {
  run(state, "uuid", "  {550E8400-E29B-41D4-A716-446655440000}  ");
}
BENCHMARK(BM_UuidRead);

void BM_UuidGenerate(benchmark::State& state) {
  run(state, "uuid", "");
}
BENCHMARK(BM_UuidGenerate);

void BM_Base(benchmark::State& state) {
  run(state, "base", "1152921504606846976");
}
BENCHMARK(BM_Base);

void BM_ColorHex(benchmark::State& state) {
  run(state, "color", "#3498db");
}
BENCHMARK(BM_ColorHex);

void BM_ColorCmyk(benchmark::State& state) {
  run(state, "color", "cmyk(10.5, 20, 30, 40)");
}
BENCHMARK(BM_ColorCmyk);

void BM_HugeWordInputs(benchmark::State& state) {
  // One 1 MiB word through the tools that trim, lower-case or scan it.
  const std::string word(LARGE, 'Q');
  // There is no pre-check and no byte count here; results are discarded whether the tools accept
  // the word or not.
  for (auto _ : state) {
    for (std::string_view tool : {"uuid", "color", "base"}) {
      benchmark::DoNotOptimize(run_tool(tool, word, nullptr));
    }
  }
}
BENCHMARK(BM_HugeWordInputs);

// Upper-casing prose, 16 KiB and 2 MiB; bench/engines.py times str.upper on
// the same text.
void BM_CaseUpperProse(benchmark::State& state) {
  // Static, so the map is built once rather than on every call.
  static const ToolOptions upper{{"target", "upper"}};
  run(state, "case",
      repeat("It was the best of times, it was the worst of times; Straße, café, naïveté. ",
             static_cast<std::size_t>(state.range(0))),
      &upper);
}
// 16,384 and 2,097,152 bytes, reported in microseconds.
BENCHMARK(BM_CaseUpperProse)->Arg(16 << 10)->Arg(2 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
