// The server's side of its worker processes (workers.h): starting and
// replacing them (WorkerPool, under one lock per worker, taken only when a
// worker dies), and each I/O thread's calls to them (WorkerLink, lock-free).
#include "workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>
#include <chrono>
#include <new>
#include <span>

#include "log.h"
#include "worker.h"

extern char** environ;

namespace pelloriand::server {
namespace {

namespace asio = boost::asio;
using UnixSocket = asio::local::stream_protocol::socket::rebind_executor<Executor>::other;
using worker::HEADER_SIZE;
using worker::WorkerPage;
using namespace std::chrono_literals;

// A worker in one call for longer than this is passed over for small calls,
// and a call its client abandoned is ended rather than finished.
constexpr std::int64_t STUCK_NS = 10'000'000;
// A call whose worker died this many times without being the one it ran is
// answered as if it had been.
constexpr unsigned MAX_RESENDS = 3;
// Frames gathered into one write.
constexpr std::size_t FRAMES_PER_WRITE = 64;
constexpr const char* LOG_TARGET = "pelloriand_server::worker";

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void close_all(std::vector<int>& fds) {
  for (int& fd : fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// How a process ended, as the log shows it: "SIGSEGV", or "exit status 3".
std::string ending(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return name != nullptr ? std::string("SIG") + name
                           : "signal " + std::to_string(WTERMSIG(status));
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

void log_quietly(log::Level level, std::string_view message,
                 const std::vector<log::Field>& fields) noexcept {
  try {
    log::event(level, LOG_TARGET, message, fields);
  } catch (...) {
  }
}

// A worker's shared page, mapped for as long as a link or the pool holds it.
std::shared_ptr<WorkerPage> map_page(int fd) {
  if (::ftruncate(fd, sizeof(WorkerPage)) != 0) return nullptr;
  void* at = ::mmap(nullptr, sizeof(WorkerPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  return {new (at) WorkerPage(), [](WorkerPage* page) { ::munmap(page, sizeof(WorkerPage)); }};
}

}  // namespace

struct WorkerPool::Slot {
  std::mutex mutex;
  std::uint64_t generation = 0;  // of the worker below, or of the dead one while pid is -1
  pid_t pid = -1;
  std::shared_ptr<WorkerPage> page;
  std::vector<int> fds;  // the server's ends, one per thread, -1 once claimed
  std::deque<std::pair<std::uint64_t, Death>> deaths;  // the last few, by generation
  bool up = false;                                     // the worker said it is up
  std::int64_t next_start_ns = 0;  // no start before, after one that never came up
  std::atomic<int> large{0};
};

WorkerPool::WorkerPool(unsigned workers, unsigned io_threads, WorkerLimits limits)
    : io_threads_(io_threads), limits_(limits) {
  for (unsigned i = 0; i < workers; ++i) slots_.push_back(std::make_unique<Slot>());
}

WorkerPool::~WorkerPool() {
  for (auto& slot : slots_) close_all(slot->fds);
}

// Starts one worker: its page, a socketpair per I/O thread (every end
// close-on-exec, so that only the worker holds its ends and its death
// closes them), then the binary itself in its worker role. The child's ends
// are first moved above the descriptors the spawn fills, so that no dup2
// overwrites another one's source.
bool WorkerPool::spawn(Slot& slot, std::string& error) {
  const int top = worker::FIRST_CHANNEL_FD + static_cast<int>(io_threads_);
  std::vector<int> ours, theirs;
  auto fail = [&](const char* what, int code) {
    close_all(ours);
    close_all(theirs);
    error = std::string(what) + ": " + ::strerror(code);
    return false;
  };
  const int memfd = ::memfd_create("pelloriand-worker", MFD_CLOEXEC);
  if (memfd < 0) return fail("memfd_create", errno);
  theirs.push_back(::fcntl(memfd, F_DUPFD_CLOEXEC, top));
  ::close(memfd);
  std::shared_ptr<WorkerPage> page = theirs.back() < 0 ? nullptr : map_page(theirs.back());
  if (!page) return fail("the worker's page", errno);
  for (unsigned t = 0; t < io_threads_; ++t) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return fail("socketpair", errno);
    ours.push_back(pair[0]);
    theirs.push_back(::fcntl(pair[1], F_DUPFD_CLOEXEC, top));
    ::close(pair[1]);
    if (theirs.back() < 0) return fail("fcntl", errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  for (std::size_t i = 0; i < theirs.size(); ++i)
    ::posix_spawn_file_actions_adddup2(&actions, theirs[i], worker::PAGE_FD + static_cast<int>(i));
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::string server = std::to_string(::getpid());
  std::string channels = std::to_string(io_threads_);
  char name[] = "pelloriand-server";
  char* argv[] = {name, const_cast<char*>(WORKER_FLAG), server.data(), channels.data(), nullptr};
  pid_t pid = -1;
  const int code = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  close_all(theirs);
  if (code != 0) return fail("posix_spawn", code);
  slot.pid = pid;
  slot.up = false;
  slot.page = std::move(page);
  slot.fds = std::move(ours);
  ++slot.generation;
  return true;
}

void WorkerPool::start() {
  // Every I/O thread has a channel to every worker: with many threads that
  // is more descriptors than a default soft limit allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::string error;
  for (auto& slot : slots_) {
    if (!spawn(*slot, error)) log::fatal("failed to build tokio runtime", "a worker: " + error);
  }
  // Each worker says it is up on its first channel; one that ends first
  // has already written why on standard error.
  for (auto& slot : slots_) {
    char ready[HEADER_SIZE];
    std::size_t got = 0;
    while (got < sizeof ready) {
      pollfd wait{slot->fds[0], POLLIN, 0};
      if (::poll(&wait, 1, 60 * 1000) == 0)
        log::fatal("failed to build tokio runtime", "a worker process did not come up in 60 s");
      const ssize_t n = ::read(slot->fds[0], ready + got, sizeof ready - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        log::fatal("failed to build tokio runtime", "a worker process ended before it was up");
      got += static_cast<std::size_t>(n);
    }
    slot->up = true;
  }
}

void WorkerPool::mark_up(unsigned worker, std::uint64_t generation) {
  Slot& slot = *slots_[worker];
  std::lock_guard lock(slot.mutex);
  if (slot.generation == generation) slot.up = true;
}

WorkerPool::Claim WorkerPool::claim_first(unsigned worker, unsigned thread) {
  Slot& slot = *slots_[worker];
  std::lock_guard lock(slot.mutex);
  Claim claim{slot.generation, slot.pid, slot.page, slot.fds[thread]};
  slot.fds[thread] = -1;
  return claim;
}

WorkerPool::Claim WorkerPool::replace(unsigned worker, std::uint64_t generation, unsigned thread,
                                      Death& death) {
  Slot& slot = *slots_[worker];
  std::lock_guard lock(slot.mutex);
  if (slot.generation == generation && slot.pid > 0) {
    // The first thread to see this worker's channel close. The kill is for
    // a worker a thread gave up on while it lived (a channel it could not
    // read); a dead one keeps the status it died with.
    Death ended;
    ::kill(slot.pid, SIGKILL);
    while (::waitpid(slot.pid, &ended.status, 0) < 0 && errno == EINTR) {
    }
    ended.running = slot.page->running.load(std::memory_order_acquire);
    ended.out_of_memory = slot.page->out_of_memory.load(std::memory_order_relaxed);
    if (ended.running == 0) {
      const std::string how = ending(ended.status);
      log_quietly(log::Level::error, "a worker ended between calls", {{"end", how, true}});
    }
    // A worker that died before it was up will likely do so again: the
    // next one waits a moment rather than spin on starting.
    if (!slot.up) slot.next_start_ns = monotonic_ns() + 1'000'000'000;
    slot.deaths.emplace_back(generation, ended);
    if (slot.deaths.size() > 16) slot.deaths.pop_front();
    slot.pid = -1;
    slot.page.reset();
    close_all(slot.fds);
  }
  death = {};
  for (const auto& [dead, ended] : slot.deaths) {
    if (dead == generation) death = ended;
  }
  if (slot.pid <= 0) {
    if (monotonic_ns() < slot.next_start_ns) return {generation, -1, nullptr, -1};
    std::string error;
    try {
      if (!spawn(slot, error))
        log_quietly(log::Level::error, "a worker could not be started", {{"cause", error, true}});
    } catch (const std::exception& e) {
      log_quietly(log::Level::error, "a worker could not be started", {{"cause", e.what(), true}});
    }
    if (slot.pid <= 0) return {generation, -1, nullptr, -1};
  }
  Claim claim{slot.generation, slot.pid, slot.page, slot.fds[thread]};
  slot.fds[thread] = -1;
  return claim;
}

std::atomic<int>& WorkerPool::large_calls(unsigned worker) {
  return slots_[worker]->large;
}

void WorkerPool::end_stuck_call(unsigned worker, std::uint64_t generation, std::uint64_t id) {
  Slot& slot = *slots_[worker];
  std::lock_guard lock(slot.mutex);
  if (slot.generation != generation || slot.pid <= 0) return;
  if (slot.page->running.load(std::memory_order_acquire) != id) return;
  if (monotonic_ns() - slot.page->started_ns.load(std::memory_order_relaxed) < STUCK_NS) return;
  ::kill(slot.pid, SIGKILL);
}

// ---------------------------------------------------------------------------

namespace {

// Resumes a coroutine that waits for a call, on its own executor.
struct Resume {
  virtual ~Resume() = default;
  virtual void operator()(bool answered) noexcept = 0;
};

template <typename Handler>
class ResumeWith final : public Resume {
 public:
  explicit ResumeWith(Handler handler) : handler_(std::move(handler)) {}
  // Never throws: when even the post cannot be allocated, the handler is
  // destroyed unrun, and with it the waiting connection, which closes.
  void operator()(bool answered) noexcept override {
    try {
      auto executor = asio::get_associated_executor(handler_);
      asio::post(executor, [handler = std::move(handler_), answered]() mutable {
        std::move(handler)(answered);
      });
    } catch (const std::exception&) {
    }
  }

 private:
  Handler handler_;
};

}  // namespace

struct WorkerLink::Call {
  std::uint64_t id = 0;
  std::string body;  // the request, held until its frame has gone and been answered
  char header[HEADER_SIZE] = {};
  std::string tool;
  std::size_t input_size = 0;
  bool large = false;
  unsigned resends = 0;
  int client_fd = -1;
  std::string* home = nullptr;   // where the body goes back; null once abandoned
  Response* response = nullptr;  // null once abandoned
  std::unique_ptr<Resume> resume;
  std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
};

struct WorkerLink::Channel {
  explicit Channel(Executor executor) : frames(2 * FRAMES_PER_WRITE), retry(executor) {}

  unsigned worker = 0;
  std::uint64_t generation = 0;
  std::shared_ptr<WorkerPage> page;
  std::unique_ptr<UnixSocket> socket;         // null while no worker could be started
  std::deque<std::unique_ptr<Call>> pending;  // in the order sent, so of the answers
  std::size_t written = 0;                    // of `pending`, the ones whose frames are out
  bool writing = false;
  bool flush_queued = false;
  std::string in;
  std::vector<asio::const_buffer> frames;  // the gather list of one write
  Timer retry;
};

WorkerLink::WorkerLink(WorkerPool& pool, unsigned thread, Executor executor)
    : pool_(pool),
      thread_(thread),
      executor_(executor),
      next_id_((std::uint64_t{thread} + 1) << 40) {
  for (unsigned w = 0; w < pool.size(); ++w) {
    channels_.push_back(std::make_unique<Channel>(executor));
    channels_.back()->worker = w;
    connect(*channels_.back(), pool.claim_first(w, thread));
  }
}

WorkerLink::~WorkerLink() = default;

void WorkerLink::connect(Channel& channel, const WorkerPool::Claim& claim) {
  channel.generation = claim.generation;
  channel.page = claim.page;
  channel.socket = std::make_unique<UnixSocket>(executor_);
  channel.socket->assign(asio::local::stream_protocol(), claim.fd);
  const std::uint64_t generation = claim.generation;
  asio::co_spawn(executor_, read_answers(channel, generation),
                 [this, &channel, generation](std::exception_ptr error) {
                   // Out of memory for the answers: the channel is given up.
                   if (error && channel.generation == generation && channel.socket)
                     on_death(channel);
                 });
  flush(channel);
}

bool WorkerLink::busy(unsigned worker) const {
  const Channel& channel = *channels_[worker];
  if (!channel.socket) return true;
  if (pool_.large_calls(worker).load(std::memory_order_relaxed) > 0) return true;
  if (channel.page->running.load(std::memory_order_relaxed) == 0) return false;
  return monotonic_ns() - channel.page->started_ns.load(std::memory_order_relaxed) > STUCK_NS;
}

unsigned WorkerLink::route(bool large) {
  const unsigned n = static_cast<unsigned>(channels_.size());
  const unsigned small_lane = n - 1;
  const unsigned home = thread_ % small_lane;
  if (large) {
    // Ties go to the thread's home worker, so that threads choosing at the
    // same moment spread out.
    unsigned best = small_lane;
    std::pair<int, std::size_t> least{INT32_MAX, 0};
    for (unsigned k = 0; k < small_lane; ++k) {
      const unsigned w = (home + k) % small_lane;
      if (!channels_[w]->socket) continue;
      const std::pair<int, std::size_t> load{pool_.large_calls(w).load(std::memory_order_relaxed),
                                             channels_[w]->pending.size()};
      if (load < least) {
        least = load;
        best = w;
      }
    }
    return best;
  }
  for (unsigned k = 0; k < n; ++k) {
    const unsigned w = (home + k) % n;
    if (!busy(w)) return w;
  }
  unsigned best = home;
  for (unsigned w = 0; w < n; ++w) {
    if (channels_[w]->socket && (!channels_[best]->socket ||
                                 channels_[w]->pending.size() < channels_[best]->pending.size()))
      best = w;
  }
  return best;
}

Task<bool> WorkerLink::call(std::string& body, std::string_view tool, std::size_t input_size,
                            Socket& client, Response& response) {
  const bool large = input_size > LARGE_INPUT;
  Channel& channel = *channels_[route(large)];
  if (!channel.socket) {
    reject(response, 503, SHORT_OF_MEMORY);
    co_return true;
  }
  auto call = std::make_unique<Call>();
  call->id = next_id_++;
  call->tool.assign(tool);
  call->input_size = input_size;
  call->large = large;
  call->client_fd = client.native_handle();
  call->home = &body;
  call->response = &response;
  call->body = std::move(body);
  const std::uint64_t id = call->id;
  constexpr auto token = asio::use_awaitable_t<Executor>{};
  const bool answered = co_await asio::async_initiate<decltype(token), void(bool)>(
      [&](auto handler) {
        call->resume = std::make_unique<ResumeWith<decltype(handler)>>(std::move(handler));
        watch_client(client, channel.worker, id);
        queue(channel, std::move(call));
      },
      token);
  if (answered) {
    boost::beast::error_code ec;
    client.cancel(ec);
  }
  co_return answered;
}

// What may fail to allocate comes before the call is queued, so that a
// call is either queued with its flush on the way or not queued at all (and
// its connection, whose buffers it points into, ends).
void WorkerLink::queue(Channel& channel, std::unique_ptr<Call> call) {
  worker::write_header(call->header, {static_cast<std::uint32_t>(call->body.size()), call->id});
  // One write for every frame queued during this pass of the run loop.
  if (!channel.flush_queued && !channel.writing) {
    asio::post(executor_, [this, &channel] {
      channel.flush_queued = false;
      flush(channel);
    });
    channel.flush_queued = true;
  }
  const bool large = call->large;
  channel.pending.push_back(std::move(call));
  if (large) ++pool_.large_calls(channel.worker);
}

// Writes the frames not yet written, up to FRAMES_PER_WRITE, gathered from
// the calls' own buffers. The gather list is the channel's, allocated once;
// a write that cannot be started for want of memory is tried again shortly
// rather than left for a next call that may never come.
void WorkerLink::flush(Channel& channel) {
  if (channel.writing || !channel.socket || channel.written == channel.pending.size()) return;
  std::size_t count = 0;
  for (std::size_t i = channel.written; i < channel.pending.size() && count < FRAMES_PER_WRITE;
       ++i, ++count) {
    const Call& call = *channel.pending[i];
    channel.frames[2 * count] = asio::const_buffer(call.header, HEADER_SIZE);
    channel.frames[2 * count + 1] = asio::const_buffer(call.body.data(), call.body.size());
  }
  try {
    asio::async_write(*channel.socket, std::span(channel.frames.data(), 2 * count),
                      [this, &channel, generation = channel.generation, count](
                          const boost::beast::error_code& ec, std::size_t) {
                        if (generation != channel.generation || !channel.socket) return;
                        channel.writing = false;
                        if (ec) return on_death(channel);
                        channel.written += count;
                        flush(channel);
                      });
    channel.writing = true;
  } catch (const std::bad_alloc&) {
    try_again_soon(channel);
  }
}

// A channel without a worker asks for one again, one with frames left
// unwritten writes them; in a moment.
void WorkerLink::try_again_soon(Channel& channel) {
  try {
    channel.retry.expires_after(channel.socket ? 10ms : 1000ms);
    channel.retry.async_wait([this, &channel](const boost::beast::error_code& error) {
      if (error) return;
      if (channel.socket) return flush(channel);
      on_death(channel);
    });
  } catch (const std::bad_alloc&) {
    // Not even that: the next call or answer on this channel writes them.
  }
}

Task<void> WorkerLink::read_answers(Channel& channel, std::uint64_t generation) {
  std::string& in = channel.in;
  for (;;) {
    if (generation != channel.generation || !channel.socket) co_return;
    std::size_t want = 64 * 1024;
    if (in.size() >= HEADER_SIZE) {
      const std::size_t frame = HEADER_SIZE + worker::read_header(in.data()).length;
      if (frame > in.size()) want = std::max(want, frame - in.size());
    }
    const std::size_t had = in.size();
    in.resize(had + want);
    auto [ec, n] = co_await channel.socket->async_read_some(
        asio::buffer(in.data() + had, want), asio::as_tuple(asio::use_awaitable_t<Executor>{}));
    if (generation != channel.generation || !channel.socket) co_return;
    in.resize(had + n);
    if (ec) {
      on_death(channel);
      co_return;
    }
    std::size_t used = 0;
    while (const std::size_t size = worker::whole_frame(std::string_view(in).substr(used))) {
      on_answer(channel, std::string_view(in).substr(used, size));
      used += size;
    }
    in.erase(0, used);
    if (in.empty() && in.capacity() > 256 * 1024) std::string().swap(in);
  }
}

void WorkerLink::on_answer(Channel& channel, std::string_view frame) {
  const worker::FrameHeader header = worker::read_header(frame.data());
  if (header.id == worker::READY_ID) return pool_.mark_up(channel.worker, channel.generation);
  if (channel.pending.empty() || channel.pending.front()->id != header.id) return;
  std::unique_ptr<Call> call = std::move(channel.pending.front());
  channel.pending.pop_front();
  --channel.written;
  if (call->large) --pool_.large_calls(channel.worker);
  if (call->response == nullptr) return;  // abandoned
  const std::string_view payload = frame.substr(HEADER_SIZE);
  try {
    if (!payload.empty() && payload[0] == worker::ANSWER_OK) {
      answer_json(payload.substr(1), *call->response);
    } else {
      reject(*call->response, 503, SHORT_OF_MEMORY);
    }
  } catch (const std::bad_alloc&) {
    call->response->status = 503;
    call->response->body.clear();
  }
  settle(*call, true);
}

void WorkerLink::settle(Call& call, bool answered) {
  if (call.home != nullptr) *call.home = std::move(call.body);
  call.home = nullptr;
  call.response = nullptr;
  if (std::unique_ptr<Resume> resume = std::move(call.resume)) (*resume)(answered);
}

// The call a dead worker was running: the time-limit sentence when its CPU
// timer ended it, 503 when an allocation failed in it, else the crash
// sentence; one log line says which tool, how, and how large the input was.
void WorkerLink::tell(Call& call, const WorkerPool::Death& death) {
  const bool cpu = WIFSIGNALED(death.status) && WTERMSIG(death.status) == SIGXCPU;
  const bool memory = death.out_of_memory == call.id;
  const std::string how = ending(death.status);
  const std::string size = std::to_string(call.input_size);
  log_quietly(cpu || memory ? log::Level::warn : log::Level::error,
              cpu      ? "a tool call reached the CPU-time limit"
              : memory ? "a tool call ran out of memory"
                       : "a tool call ended its worker",
              {{"tool", call.tool, true}, {"end", how, true}, {"input_bytes", size, false}});
  try {
    if (memory) {
      reject(*call.response, 503, SHORT_OF_MEMORY);
    } else {
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - call.sent;
      answer_result(ToolResult::error(std::string(cpu ? CPU_LIMIT_SENTENCE : CRASH_SENTENCE)),
                    took.count(), *call.response);
    }
  } catch (const std::bad_alloc&) {
    call.response->status = 503;
    call.response->body.clear();
  }
  settle(call, true);
}

void WorkerLink::on_death(Channel& channel) {
  boost::beast::error_code ec;
  if (channel.socket) channel.socket->close(ec);
  channel.socket.reset();
  channel.writing = false;
  channel.in.clear();
  WorkerPool::Death death;
  const WorkerPool::Claim claim = pool_.replace(channel.worker, channel.generation, thread_, death);
  // The calls the worker had not started go to its replacement; a call
  // that has outlived several workers is told it was lost with them.
  std::deque<std::unique_ptr<Call>> kept;
  for (std::unique_ptr<Call>& call : channel.pending) {
    const bool abandoned = call->response == nullptr;
    if (!abandoned && call->id != death.running && claim.fd >= 0 &&
        ++call->resends <= MAX_RESENDS) {
      kept.push_back(std::move(call));
      continue;
    }
    if (call->large) --pool_.large_calls(channel.worker);
    if (abandoned) continue;
    if (call->id == death.running || claim.fd >= 0) {
      tell(*call, call->id == death.running ? death : WorkerPool::Death{death.status, 0, 0});
    } else {
      reject(*call->response, 503, SHORT_OF_MEMORY);
      settle(*call, true);
    }
  }
  channel.pending = std::move(kept);
  channel.written = 0;
  if (claim.fd < 0) {
    // No worker could be started (out of processes or memory): try again
    // in a moment; meanwhile calls go to the other workers.
    channel.generation = claim.generation;
    try_again_soon(channel);
    return;
  }
  connect(channel, claim);
}

void WorkerLink::watch_client(Socket& client, unsigned worker, std::uint64_t id) {
  client.async_wait(Socket::wait_read, [this, worker, id](const boost::beast::error_code& ec) {
    if (ec) return;
    Channel& channel = *channels_[worker];
    auto found = std::find_if(channel.pending.begin(), channel.pending.end(),
                              [id](const auto& call) { return call->id == id; });
    if (found == channel.pending.end() || (*found)->response == nullptr) return;
    // Readable: either the client's next request, pipelined, or its close.
    char byte;
    const ssize_t n = ::recv((*found)->client_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) return;
    (*found)->home = nullptr;  // the body stays until its frame has gone
    settle(**found, false);
    pool_.end_stuck_call(worker, channel.generation, id);
  });
}

}  // namespace pelloriand::server
