// The limits one tool call runs under in a worker process, the same in the
// server and in its workers: both read them from the environment the
// server was started with.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace pelloriand::server {

// WorkerLimits
//
// `cpu`: CPU time one call may take; past it the worker is ended and the
// call answered CPU_LIMIT_SENTENCE. `address_space`: the worker's
// RLIMIT_AS; an allocation past it answers 503. The tests lower both
// through PELLORIAND_TEST_CPU_LIMIT_MS and PELLORIAND_TEST_WORKER_MEMORY_MB,
// and PELLORIAND_TEST_TOOLS=1 adds the tools "test.spin" (burns the CPU time
// its input names in milliseconds) and "test.alloc" (allocates and touches
// the mebibytes its input names). These knobs are for the tests only.
struct WorkerLimits {
  std::chrono::milliseconds cpu{10000};
  std::uint64_t address_space = std::uint64_t{1} << 30;
  bool test_tools = false;
};

[[nodiscard]] WorkerLimits worker_limits_from_environment();

// Whether `tool` is one of the test-only tools (honoured only with
// WorkerLimits::test_tools).
[[nodiscard]] bool is_test_tool(std::string_view tool);

// The sentences of a call that cost its worker: the worker died in it
// (a crash, an abort, a kill), or the call used up its CPU time.
inline constexpr std::string_view CRASH_SENTENCE =
    "The input could not be processed: the tool stopped unexpectedly on it";
inline constexpr std::string_view CPU_LIMIT_SENTENCE =
    "The input could not be processed within the time limit for one call";

}  // namespace pelloriand::server
