// A worker process: it reads call frames from one channel per I/O thread of
// the server, runs every whole call it has read, one after another, and
// answers each channel's calls in one write. What kills it (a fault in a C
// library, the CPU-time timer, the kernel) costs the call it was running;
// the server tells that call and replaces the worker.
#include "worker.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "service.h"
#include "worker_limits.h"
#include "worker_protocol.h"

namespace pelloriand::server {
namespace {

using worker::FrameHeader;
using worker::HEADER_SIZE;
using worker::WorkerPage;

WorkerPage* page = nullptr;

[[noreturn]] void refuse(const char* why) {
  std::fprintf(stderr, "pelloriand-server: %s\n", why);
  ::_exit(2);
}

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// One operator new that fails marks the running call, so that a worker that
// dies of it (an exception through a noexcept frame, say) is answered 503.
void mark_out_of_memory() {
  page->out_of_memory.store(page->running.load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
  throw std::bad_alloc();
}

// The address-space limit. The sanitizers' runtimes reserve terabytes of
// shadow memory, so under them the limit cannot be applied.
void limit_address_space(std::uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)bytes;
#else
  // A limit below what is already mapped would fail the first allocation
  // that grows the heap, at some point: better not to start at all.
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  if (statm != nullptr) std::fclose(statm);
  if (pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) >= bytes)
    refuse("the address-space limit is below what a worker has mapped at start");
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > bytes) limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

// The per-call CPU clock: a timer on this thread's CPU time whose signal,
// SIGXCPU, keeps its default action and ends the process.
class CpuTimer {
 public:
  explicit CpuTimer(std::chrono::milliseconds limit) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    if (::timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) != 0)
      refuse("cannot create the CPU-time timer");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    budget_.it_value.tv_sec = seconds.count();
    budget_.it_value.tv_nsec = std::chrono::nanoseconds(limit - seconds).count();
  }
  void start() { ::timer_settime(timer_, 0, &budget_, nullptr); }
  void stop() {
    const itimerspec off{};
    ::timer_settime(timer_, 0, &off, nullptr);
  }

 private:
  timer_t timer_{};
  itimerspec budget_{};
};

// The test-only tools: a call that stays long by design, and one that
// takes the memory it is told to.
ToolResult run_with_test_tools(std::string_view tool, std::string_view input,
                               const ToolOptions* options) {
  const long amount = std::strtol(std::string(input.substr(0, 12)).c_str(), nullptr, 10);
  if (tool == "test.spin") {
    auto used_ns = [] {
      timespec used{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
      return std::int64_t{used.tv_sec} * 1000000000 + used.tv_nsec;
    };
    const std::int64_t until = used_ns() + std::int64_t{amount} * 1000000;
    volatile std::uint64_t turns = 0;
    do {
      for (int i = 0; i < 100000; ++i) turns = turns + 1;
    } while (used_ns() < until);
    return ToolResult::output("spun");
  }
  if (tool == "test.alloc") {
    std::vector<char> block(static_cast<std::size_t>(amount) << 20, 'x');
    return ToolResult::output(std::to_string(block.size()));
  }
  return run_tool(tool, input, options);
}

// A first call of each tool that always runs here loads what it needs
// (character tables, the geometry library) before the worker says it is
// up; one that fails within the limits means the worker cannot serve.
void warm_up() {
  static constexpr std::string_view CALLS[] = {
      R"({"tool":"format","options":{"target":"yaml"},"input":"{\"a\":[1,\"b\"]}"})",
      R"({"tool":"geom","options":{"target":"area"},"input":"{\"type\":\"Polygon\",)"
      R"(\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}"})",
  };
  ConversionRequest scratch;
  Response response;
  for (std::string_view call : CALLS) {
    if (!read_convert_body(call, scratch, response)) refuse("the warm-up call is malformed");
    run_convert(scratch, response);
    if (response.status != 200 || response.body.find("\"ok\":true") == std::string::npos)
      refuse("cannot run a tool call within its limits");
  }
}

struct Channel {
  int fd;
  std::string in;
  std::string out;
};

// Reads what the channel holds; false when the server has closed it.
bool fill(Channel& channel) {
  std::size_t want = 64 * 1024;
  if (channel.in.size() >= HEADER_SIZE) {
    const std::size_t frame = HEADER_SIZE + worker::read_header(channel.in.data()).length;
    if (frame > channel.in.size()) want = std::max(want, frame - channel.in.size());
  }
  const std::size_t had = channel.in.size();
  channel.in.resize(had + want);
  const ssize_t n = ::read(channel.fd, channel.in.data() + had, want);
  channel.in.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(0);  // the server is gone
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void append_answer(std::string& out, std::uint64_t id, const Response& response) {
  const std::size_t at = out.size();
  out.resize(at + HEADER_SIZE);
  out += response.status == 200 ? worker::ANSWER_OK : worker::ANSWER_SHORT_OF_MEMORY;
  out += response.body;
  worker::write_header(out.data() + at,
                       {static_cast<std::uint32_t>(out.size() - at - HEADER_SIZE), id});
}

class Worker {
 public:
  Worker(int channels, const WorkerLimits& limits)
      : timer_(limits.cpu), run_(limits.test_tools ? run_with_test_tools : run_tool) {
    for (int i = 0; i < channels; ++i) channels_.push_back({worker::FIRST_CHANNEL_FD + i, {}, {}});
  }

  [[noreturn]] void serve() {
    std::vector<pollfd> polls;
    for (const Channel& channel : channels_) polls.push_back({channel.fd, POLLIN, 0});
    for (;;) {
      if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) ::_exit(1);
      for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (polls[i].revents == 0) continue;
        if (!fill(channels_[i])) ::_exit(0);  // the server is gone
        answer_whole_frames(channels_[i]);
      }
    }
  }

 private:
  void answer_whole_frames(Channel& channel) {
    std::size_t used = 0;
    std::string_view in = channel.in;
    while (const std::size_t size = worker::whole_frame(in.substr(used))) {
      const FrameHeader header = worker::read_header(in.data() + used);
      run_call(header.id, in.substr(used + HEADER_SIZE, header.length), channel.out);
      used += size;
    }
    channel.in.erase(0, used);
    if (channel.out.empty()) return;
    write_all(channel.fd, channel.out);
    channel.out.clear();
    if (channel.out.capacity() > 256 * 1024) std::string().swap(channel.out);
    if (channel.in.capacity() > 256 * 1024 && channel.in.empty()) std::string().swap(channel.in);
  }

  void run_call(std::uint64_t id, std::string_view body, std::string& out) {
    response_.status = 200;
    page->started_ns.store(monotonic_ns(), std::memory_order_relaxed);
    page->running.store(id, std::memory_order_release);
    try {
      if (read_convert_body(body, scratch_, response_)) {
        timer_.start();
        run_convert(scratch_, response_, run_);
        timer_.stop();
      }
      append_answer(out, id, response_);
    } catch (const std::bad_alloc&) {
      timer_.stop();
      response_.status = 503;
      response_.body.clear();
      append_answer(out, id, response_);
    }
    page->running.store(0, std::memory_order_release);
    if (scratch_.input.capacity() > 256 * 1024) std::string().swap(scratch_.input);
    if (response_.body.capacity() > 256 * 1024) std::string().swap(response_.body);
  }

  std::vector<Channel> channels_;
  CpuTimer timer_;
  ToolRunner run_;
  ConversionRequest scratch_;
  Response response_;
};

}  // namespace

void run_worker(int argc, char** argv) {
  if (argc != 4) refuse("--worker is started by the server itself");
  const pid_t server = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
  const int channels = static_cast<int>(std::strtol(argv[3], nullptr, 10));
  // Ends with the server however the server ends; a server already gone
  // before this line is caught by the parent check.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != server || channels <= 0) refuse("--worker is started by the server itself");
  // Ctrl-C in a terminal reaches the whole process group: the server ends
  // by it, and its workers with the server, not before it.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  void* shared =
      ::mmap(nullptr, sizeof(WorkerPage), PROT_READ | PROT_WRITE, MAP_SHARED, worker::PAGE_FD, 0);
  if (shared == MAP_FAILED) refuse("--worker is started by the server itself");
  page = static_cast<WorkerPage*>(shared);
  const WorkerLimits limits = worker_limits_from_environment();
  limit_address_space(limits.address_space);
  std::set_new_handler(mark_out_of_memory);
  Worker worker(channels, limits);
  warm_up();
  char ready[HEADER_SIZE];
  worker::write_header(ready, {0, worker::READY_ID});
  write_all(worker::FIRST_CHANNEL_FD, {ready, sizeof ready});
  worker.serve();
}

}  // namespace pelloriand::server
