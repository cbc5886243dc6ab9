// pelloriand-server: reads its five environment variables, installs the log,
// builds the I/O threads and the worker processes and serves until it is
// killed. Start-up failures go to standard error: exit status 1 for a failed
// bind, 101 for the rest. The same binary is the server's worker processes
// (worker.h), started with WORKER_FLAG.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "log.h"
#include "pelloriand/text.h"
#include "serve.h"
#include "service.h"
#include "worker.h"

namespace {

// An environment value, or nothing when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name, bool* not_unicode = nullptr) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!pelloriand::text::is_valid_utf8(text)) {
    if (not_unicode != nullptr) *not_unicode = true;
    return std::nullopt;
  }
  return text;
}

unsigned cores() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

unsigned thread_count() {
  bool not_unicode = false;
  std::optional<std::string> value = env_text("TOKIO_WORKER_THREADS", &not_unicode);
  if (not_unicode)
    pelloriand::log::fatal("TOKIO_WORKER_THREADS must be valid unicode", "not valid UTF-8");
  if (!value) return cores();
  pelloriand::text::UnsignedError error{};
  const std::optional<std::uint64_t> parsed =
      pelloriand::text::parse_unsigned(*value, std::numeric_limits<std::uint64_t>::max(), error);
  if (!parsed)
    pelloriand::log::fatal("TOKIO_WORKER_THREADS must be usize",
                           "invalid digit found in string, value: " + *value);
  const std::uint64_t n = *parsed;
  if (n == 0) pelloriand::log::fatal("TOKIO_WORKER_THREADS cannot be set to 0", *value);
  if (n > 4096)
    pelloriand::log::fatal("failed to build tokio runtime", "too many worker threads: " + *value);
  return static_cast<unsigned>(n);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pelloriand;
  if (argc > 1 && std::string_view(argv[1]) == server::WORKER_FLAG) server::run_worker(argc, argv);
  // A peer that closes early must cost an error code, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM end the service at once. A shell's `&` starts it with
  // SIGINT ignored, and a parent may leave both blocked; exec keeps either.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);

  std::optional<std::string> no_color = env_text("NO_COLOR");
  bool color = !(no_color && !no_color->empty());
  std::vector<std::string> warnings;
  log::Filter filter = log::build_filter(env_text("RUST_LOG").value_or(""), warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  log::install(std::move(filter), color);

  std::string host = env_text("PELLORIAND_HOST").value_or("127.0.0.1");
  text::UnsignedError port_error{};
  std::optional<std::uint16_t> port =
      server::parse_port(env_text("PELLORIAND_PORT").value_or("8787"), port_error);
  if (!port) {
    pelloriand::log::fatal(
        "PELLORIAND_PORT must be a number",
        "ParseIntError { kind: " + std::string(server::port_error_kind(port_error)) + " }");
  }
  const unsigned threads = thread_count();
  // A worker per core at most (more would only wait for one), and one
  // more: the lane kept for small calls.
  const unsigned workers = std::min(threads, cores()) + 1;
  server::run_server(std::move(host), *port, threads, workers, server::accept_all_tools);
}
