// The worker processes that run the calls that may run long or fail hard
// (geom, format, large inputs): a worker that dies, by a fault, its CPU-time
// limit or its memory limit, costs the call it was running and nothing else,
// and is replaced. Workers are found as the server's child processes.
#include <map>
#include <set>

#include "e2e_support.h"

namespace {

using namespace e2e;

const std::string TOOLS = "GET /v1/tools HTTP/1.1\r\nhost: x\r\n\r\n";
constexpr std::string_view CRASHED =
    R"({"ok":false,"output":"","error":"The input could not be processed: the tool stopped unexpectedly on it",)";

Env server_env(int port, Env more = {}) {
  Env env = with_test_tools({{"PELLORIAND_PORT", std::to_string(port)},
                             {"NO_COLOR", "1"},
                             {"TOKIO_WORKER_THREADS", "2"}});
  env.insert(more.begin(), more.end());
  return env;
}

bool starts_with(const std::optional<Answer>& a, std::string_view prefix) {
  return a && a->status == 200 && a->body.rfind(prefix, 0) == 0;
}

// Small format and geom calls, answered right.
void expect_small_calls_right(Client& client) {
  EXPECT_TRUE(starts_with(client.ask(SMALL_FORMAT), R"({"ok":true,"output":"a: 1",)"));
  EXPECT_TRUE(starts_with(client.ask(SMALL_GEOM),
                          R"({"ok":true,"output":"centroid:  1000.000000, 1000.000000\n)"));
}

// The server's workers are back to `count` processes, none of `old`.
bool replaced(const Server& s, const std::vector<pid_t>& old, std::size_t count) {
  return eventually([&] {
    const std::vector<pid_t> now = child_pids(s.pid());
    const std::set<pid_t> was(old.begin(), old.end());
    if (now.size() != count) return false;
    for (pid_t pid : now) {
      if (was.count(pid) != 0) return false;
    }
    return true;
  });
}

// Two threads: two workers for large calls and one for small ones. Both
// large-call workers run an endless call when every worker gets SIGSEGV:
// each of the two calls is answered the crash sentence, a kept-alive client
// elsewhere is untouched, the workers are replaced and small calls answered
// right; the log names the tool, the signal and the input's size only.
TEST(Workers, SegfaultInEveryWorkerCostsOnlyTheCallsInFlight) {
  const int port = free_port();
  Server s(server_env(port));
  const std::vector<pid_t> workers = child_pids(s.pid());
  ASSERT_EQ(workers.size(), 3u);
  Client bystander(port);
  EXPECT_TRUE(bystander.ask(TOOLS));
  std::map<pid_t, long> idle;
  for (pid_t pid : workers) idle[pid] = cpu_ticks(pid);
  std::vector<std::unique_ptr<Client>> heavy;
  for (int i = 0; i < 2; ++i) {
    heavy.push_back(std::make_unique<Client>(port));
    send_all(heavy.back()->fd, test_tool_request("test.spin", 1000 * 1000));
  }
  // Both calls are running once two workers have used a fifth of a second.
  ASSERT_TRUE(eventually([&] {
    int spinning = 0;
    for (pid_t pid : workers) spinning += cpu_ticks(pid) - idle[pid] >= 20 ? 1 : 0;
    return spinning == 2;
  }));
  for (pid_t pid : workers) ASSERT_EQ(::kill(pid, SIGSEGV), 0);
  for (auto& client : heavy) {
    const auto a = read_answer(client->fd, client->pending);
    EXPECT_TRUE(starts_with(a, CRASHED)) << (a ? a->body : "no answer");
  }
  const auto still = bystander.ask(TOOLS);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
  expect_small_calls_right(bystander);
  EXPECT_TRUE(replaced(s, workers, 3));
  const std::string log = s.stdout_until("input_bytes=66560\n");
  EXPECT_NE(
      log.find(
          R"(ERROR pelloriand_server::worker: a tool call ended its worker tool="test.spin" end=)"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("1000000"), std::string::npos) << "the log holds the input";
}

// A worker killed between calls is replaced, and the next calls are right.
TEST(Workers, IdleWorkerKilledIsReplaced) {
  const int port = free_port();
  Server s(server_env(port));
  const std::vector<pid_t> workers = child_pids(s.pid());
  ASSERT_EQ(workers.size(), 3u);
  for (pid_t pid : workers) ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(replaced(s, workers, 3));
  Client client(port);
  expect_small_calls_right(client);
}

// A call past the CPU-time limit (lowered for the test) gets its own
// sentence; the next calls on the same connection are served.
TEST(Workers, CpuTimeLimitEndsTheCallOnly) {
  const int port = free_port();
  Server s(server_env(port, {{"PELLORIAND_TEST_CPU_LIMIT_MS", "300"}}));
  Client client(port);
  EXPECT_TRUE(starts_with(
      client.ask(test_tool_request("test.spin", 100 * 1000, false)),
      R"({"ok":false,"output":"","error":"The input could not be processed within the time limit for one call",)"));
  EXPECT_TRUE(starts_with(client.ask(test_tool_request("test.spin", 10, false)),
                          R"({"ok":true,"output":"spun",)"));
  expect_small_calls_right(client);
}

// A call past the worker's address-space limit (lowered for the test) is
// answered 503; calls within it go on. The sanitizers' runtimes need more
// address space than any such limit, so the workers run without it there.
TEST(Workers, MemoryLimitAnswersServiceUnavailable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
  const int port = free_port();
  Server s(server_env(port, {{"PELLORIAND_TEST_WORKER_MEMORY_MB", "768"}}));
  Client client(port);
  for (bool large : {false, true}) {
    const auto over = client.ask(test_tool_request("test.alloc", 2048, large));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 503);
    EXPECT_EQ(over->body, "The service is short of memory; try again later");
    EXPECT_EQ(over->header("content-type"), "text/plain; charset=utf-8");
  }
  EXPECT_TRUE(starts_with(client.ask(test_tool_request("test.alloc", 16, false)),
                          R"({"ok":true,"output":"16777216",)"));
  expect_small_calls_right(client);
}

// A worker that cannot start ends start-up before the listener is bound:
// status 101 and the cause, no banner.
TEST(Workers, WorkerThatCannotStartEndsStartUp) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
  const int port = free_port();
  Server s(server_env(port, {{"PELLORIAND_TEST_WORKER_MEMORY_MB", "1"}}), false);
  EXPECT_EQ(s.exit_status(), std::optional<int>(101));
  EXPECT_NE(s.read_stderr().find("failed to build tokio runtime: a worker process ended before it "
                                 "was up"),
            std::string::npos);
  EXPECT_EQ(s.stdout_until("\n"), "");
  EXPECT_EQ(connect_to(port), -1);
}

}  // namespace
