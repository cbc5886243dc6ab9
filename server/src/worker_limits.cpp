/*
 * Reads the per-call worker limits from the environment, keeping each WorkerLimits default when
 * its variable is unset, empty, zero or not wholly decimal, and names the two test-only tools.
 */
#include "worker_limits.h"

#include <cstdlib>
#include <string>

namespace pelloriand::server {
namespace {

// A positive decimal from the environment, or `fallback`.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(value, &end, 10);
  // The whole value must parse: "250" gives 250, while "250ms" or "0" keeps `fallback`.
  return *end == '\0' && n != 0 ? n : fallback;
}

}  // namespace

WorkerLimits worker_limits_from_environment() {
  WorkerLimits limits;
  limits.cpu = std::chrono::milliseconds(
      env_number("PELLORIAND_TEST_CPU_LIMIT_MS", static_cast<std::uint64_t>(limits.cpu.count())));
  // Works in mebibytes: the 1 GiB default goes in as 1024 and comes back as 1024 << 20, so "512"
  // sets 512 << 20 bytes.
  limits.address_space = env_number("PELLORIAND_TEST_WORKER_MEMORY_MB", limits.address_space >> 20)
                         << 20;
  const char* tools = std::getenv("PELLORIAND_TEST_TOOLS");
  // Only the exact text "1" enables the test tools.
  limits.test_tools = tools != nullptr && std::string_view(tools) == "1";
  return limits;
}

bool is_test_tool(std::string_view tool) {
  return tool == "test.spin" || tool == "test.alloc";
}

}  // namespace pelloriand::server
