// The `slug` tool: the kebab style of the raw input.
#include "tools/entries.h"
#include "tools/text/case.h"

namespace pelloriand::tools {

ToolResult slug_tool(std::string_view input) {
  return ToolResult::output(text::to_kebab(input));
}

}  // namespace pelloriand::tools
