// libFuzzer target over the format tool alone, which reads the most hostile
// grammar of the tools (YAML, through libfyaml).
//
// One fuzz input is laid out as
//   byte 0      the target: "yaml", "json", "toml" or "csv" by its value
//               modulo 4;
//   the rest    the tool's input.
// Inputs that are not UTF-8 are refused (-1), as the service never passes
// them on. Every answer must be UTF-8 and an error must say something; a
// YAML answer must read back to the same JSON as the input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pelloriand/text.h"
#include "pelloriand/tool.h"

namespace {

constexpr std::array<const char*, 4> TARGETS = {"yaml", "json", "toml", "csv"};

pelloriand::ToolResult convert(std::string_view input, const char* target) {
  const pelloriand::ToolOptions options{{"target", target}};
  return pelloriand::run_tool("format", input, &options);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "format %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const char* target = TARGETS[data[0] % TARGETS.size()];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!pelloriand::text::is_valid_utf8(input)) return -1;
  const pelloriand::ToolResult result = convert(input, target);
  if (!pelloriand::text::is_valid_utf8(result.text())) fail("answered text that is not UTF-8");
  if (!result.is_ok() && result.text().empty()) fail("failed without an error sentence");
  if (result.is_ok() && std::string_view(target) == "yaml") {
    const pelloriand::ToolResult direct = convert(input, "json");
    if (direct.is_ok() && convert(result.text(), "json").text() != direct.text())
      fail("wrote YAML that reads back as other data");
  }
  return 0;
}
