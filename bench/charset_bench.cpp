// The Encoding Standard decoders on 1 MiB of each multi-byte encoding, and the
// charset tool on 2 MiB of hexadecimal tokens and of text to encode.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/charset/charset.h"
#include "tools/charset/encoding_decoders.h"
#include "tools/entries.h"

namespace {

using namespace pelloriand;
using encoding::EncodingId;

// Starts from `prefix` and appends whole copies of `unit` only while the total stays within 1 MiB
// (1,048,576 bytes), so the buffer never ends in a partial unit. A 3-byte unit with an empty
// prefix stops at 349,525 copies, which is 1,048,575 bytes.
std::string repeat_to_mib(std::string_view prefix, std::string_view unit) {
  std::string s(prefix);
  while (s.size() + unit.size() <= (1u << 20)) s += unit;
  return s;
}

void decode_mib(benchmark::State& state, EncodingId encoding, std::string_view prefix,
                std::string_view unit) {
  // The input is built once, outside the timed loop, so only decoding is measured.
  const std::string bytes = repeat_to_mib(prefix, unit);
  for (auto _ : state) benchmark::DoNotOptimize(encoding::decode(encoding, bytes));
  // Throughput uses the built size rather than 1 MiB, because each row's length depends on how
  // many whole units fit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// One decode row: the suffix of the case name, the encoding, bytes written once ahead of the
// repeats (empty in most rows), and the repeated unit.
struct DecodeCase {
  const char* name;
  EncodingId encoding;
  std::string_view prefix;
  std::string_view unit;
};

// Each row is registered as "decode_mib/<name>". The two euc_kr rows share an encoding but differ
// in unit, so their names must differ.
constexpr DecodeCase DECODE_CASES[] = {
    {"utf8", EncodingId::kUtf8, "", "\xE3\x81\x82"},
    {"utf16le", EncodingId::kUtf16Le, "", "\x42\x30"},
    {"gb18030", EncodingId::kGb18030, "", "\xC4\xE3\x81\x30\x84\x36"},
    {"big5", EncodingId::kBig5, "", "\xA4\x40\x87\x45"},
    {"euc_jp", EncodingId::kEucJp, "", "\xA4\xB3\x8F\xB0\xA1"},
    {"iso_2022_jp", EncodingId::kIso2022Jp, "\x1B$B", "$3"},
    {"shift_jis", EncodingId::kShiftJis, "", "\x82\xB1"},
    {"euc_kr", EncodingId::kEucKr, "", "\xB0\xA1"},
    {"euc_kr_malformed", EncodingId::kEucKr, "", "\x81\x20"},
};

// The immediately invoked lambda registers every row during static initialization, before the
// benchmark main runs; the bool exists only to hold its result.
[[maybe_unused]] const bool DECODE_CASES_REGISTERED = [] {
  for (const DecodeCase& c : DECODE_CASES) {
    benchmark::RegisterBenchmark((std::string("decode_mib/") + c.name).c_str(), decode_mib,
                                 c.encoding, c.prefix, c.unit)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// Appends the 9-byte token group until the string reaches at least 2,097,152 bytes, so it
// overshoots: 233,017 groups make 2,097,153 bytes. No bytes-processed figure is set, so only time
// is reported.
void BM_CharsetToolDecodeHex2MiB(benchmark::State& state) {
  std::string hex;
  while (hex.size() < (2u << 20)) hex += "a4 b3 8e ";
  const ToolOptions options{{"target", "euc-jp"}};
  for (auto _ : state) benchmark::DoNotOptimize(tools::charset_tool(hex, &options));
}
BENCHMARK(BM_CharsetToolDecodeHex2MiB)->Unit(benchmark::kMillisecond);

// Appends whole copies of the phrase, so the text always ends on a complete character.
void BM_CharsetToolEncode2MiB(benchmark::State& state) {
  std::string text;
  while (text.size() < (2u << 20)) text += "Привет, мир! ";
  const ToolOptions options{{"target", "koi8-r"}};
  for (auto _ : state) benchmark::DoNotOptimize(tools::charset_tool(text, &options));
}
BENCHMARK(BM_CharsetToolEncode2MiB)->Unit(benchmark::kMillisecond);

// Times one tiny call, so per-call overhead dominates; it uses the default time unit.
void BM_CharsetToolShort(benchmark::State& state) {
  const ToolOptions options{{"target", "shift-jis"}};
  for (auto _ : state) benchmark::DoNotOptimize(tools::charset_tool("82 b1", &options));
}
BENCHMARK(BM_CharsetToolShort);

// The tool as a user drives it, on 16 KiB and 2 MiB of input: hexadecimal
// bytes of mixed UTF-8 text and of Japanese Shift_JIS text to decode, and
// French text to encode into windows-1252 and UTF-8. bench/engines.py does the
// same work with CPython's codecs on the same inputs.
constexpr std::string_view MIXED_TEXT =
    "The quick brown fox jumps over the lazy dog. 日本語のテキストと中文文本。 Ünïcödé café. ";
constexpr std::string_view SHIFT_JIS_TEXT =
    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xF0\x83\x56\x83\x74\x83\x67\x4A\x49"
    "\x53\x82\xC5\x95\x84\x8D\x86\x89\xBB\x82\xB5\x82\xBD\x83\x65\x83\x4C\x83\x58\x83\x67\x82"
    "\xC5\x82\xB7\x81\x42\x20\x61\x62\x63\x20\x31\x32\x33\x2C\x20";  // "日本語の文章を…です。 abc
                                                                     // 123, "
constexpr std::string_view FRENCH_TEXT =
    "Café crème brûlée, naïve façade — déjà vu. Œuvre “quoted” €5. ";

// `unit` repeated, cut to `size` bytes.
std::string repeat_to(std::string_view unit, std::size_t size) {
  std::string s;
  while (s.size() < size) s += unit;
  // The cut lands at exactly `size` bytes and may split a multi-byte character; text_of_repeated
  // trims any such split.
  s.resize(size);
  return s;
}

// The hexadecimal text of `unit` repeated, as long as `size` allows.
std::string hex_of_repeated(std::string_view unit, std::size_t size) {
  // (size + 1) / 3 source bytes are formatted, 5,461 for 16 KiB. n bytes written as two digits
  // each, with n − 1 one-character separators, take 3n − 1 characters, which is at most `size`.
  return tools::charset::format_hex_bytes(repeat_to(unit, (size + 1) / 3));
}

// `unit` repeated to at most `size` bytes, cut after a whole character.
std::string text_of_repeated(std::string_view unit, std::size_t size) {
  std::string s = repeat_to(unit, size);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  // A complete multi-byte character ending exactly at the cut is dropped as well, so the result
  // can be a few bytes shorter than `size`.
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

void charset_family(benchmark::State& state, const std::string& input, const char* target) {
  const ToolOptions options{{"target", target}};
  // Checked once before timing: if the tool refuses the input, the case is skipped and the library
  // runs no iterations.
  if (!tools::charset_tool(input, &options).is_ok()) state.SkipWithError("refused");
  for (auto _ : state) benchmark::DoNotOptimize(tools::charset_tool(input, &options));
  // Bytes are input bytes: hex characters for the decode cases and text bytes for the encode
  // cases.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_CharsetDecodeUtf8Hex(benchmark::State& state) {
  charset_family(state, hex_of_repeated(MIXED_TEXT, static_cast<std::size_t>(state.range(0))),
                 "utf-8");
}
void BM_CharsetDecodeShiftJisHex(benchmark::State& state) {
  charset_family(state, hex_of_repeated(SHIFT_JIS_TEXT, static_cast<std::size_t>(state.range(0))),
                 "shift-jis");
}
void BM_CharsetEncodeWindows1252(benchmark::State& state) {
  charset_family(state, text_of_repeated(FRENCH_TEXT, static_cast<std::size_t>(state.range(0))),
                 "windows-1252");
}
void BM_CharsetEncodeUtf8(benchmark::State& state) {
  charset_family(state, text_of_repeated(FRENCH_TEXT, static_cast<std::size_t>(state.range(0))),
                 "utf-8");
}
// 16,384 and 2,097,152 bytes. Each family below runs at both sizes.
constexpr std::int64_t KIB_16 = 16 << 10;
constexpr std::int64_t MIB_2 = 2 << 20;
BENCHMARK(BM_CharsetDecodeUtf8Hex)->Arg(KIB_16)->Arg(MIB_2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharsetDecodeShiftJisHex)->Arg(KIB_16)->Arg(MIB_2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharsetEncodeWindows1252)->Arg(KIB_16)->Arg(MIB_2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharsetEncodeUtf8)->Arg(KIB_16)->Arg(MIB_2)->Unit(benchmark::kMicrosecond);

}  // namespace
