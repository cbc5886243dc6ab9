// The server's side of its worker processes. Tool calls that may run long or
// fail hard (geom, format, any large input) run in a fixed set of workers,
// each the server's own binary in its worker role (worker.h), so that a
// fault in a library, a runaway or an allocation past the limit costs one
// call, never the service.
//
// Every I/O thread has a channel (a socketpair) of its own to every worker
// and a WorkerLink over them: sending a call, reading its answer and
// routing take no lock shared with the other threads. Calls to one worker
// are pipelined; frames queued during one pass of the thread's run loop go
// out in one write, and the worker answers all it read in one write.
//
// Routing: each I/O thread has a home worker for small calls; a home worker
// busy with a large input or stuck in a call for a while is passed over for
// the next free one. Large inputs go to the worker with the fewest large
// calls, never to the last worker, which keeps a lane for small calls
// whatever the large ones do.
//
// A worker that dies is replaced at once by the first thread to see its
// channel close. The call it was running is answered CRASH_SENTENCE (or
// CPU_LIMIT_SENTENCE, or 503 when an allocation failed in it) and logged
// once; the calls it had not started are sent again to its replacement.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "deadline.h"
#include "service.h"
#include "worker_limits.h"
#include "worker_protocol.h"

namespace pelloriand::server {

// Inputs larger than this run in a worker whatever the tool, as large
// calls: they keep off the lane for small ones.
inline constexpr std::size_t LARGE_INPUT = 64 * 1024;

// WorkerPool
//
// The workers of the process and what replaces them; shared by the links.
class WorkerPool {
 public:
  WorkerPool(unsigned workers, unsigned io_threads, WorkerLimits limits);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts every worker and waits for each to be up; one that cannot start
  // ends start-up with status 101.
  void start();

  [[nodiscard]] unsigned size() const { return static_cast<unsigned>(slots_.size()); }
  [[nodiscard]] const WorkerLimits& limits() const { return limits_; }

  // What a link gets for one worker: its process, page and this thread's
  // channel (-1 when no worker could be started).
  struct Claim {
    std::uint64_t generation = 0;
    pid_t pid = -1;
    std::shared_ptr<worker::WorkerPage> page;
    int fd = -1;
  };
  // How a worker ended: its wait status, and from its page the call it was
  // running and the call an allocation failed in.
  struct Death {
    int status = 0;
    std::uint64_t running = 0;
    std::uint64_t out_of_memory = 0;
  };

  // The first channel of a started worker, for thread `thread`.
  [[nodiscard]] Claim claim_first(unsigned worker, unsigned thread);
  // The worker of `generation` is dead: replaces it if no thread did yet,
  // and gives how it ended and this thread's channel to the replacement.
  [[nodiscard]] Claim replace(unsigned worker, std::uint64_t generation, unsigned thread,
                              Death& death);

  // The worker of `generation` said it is up (its first frame).
  void mark_up(unsigned worker, std::uint64_t generation);

  // Kills the worker of `generation` if it has been running the call `id`
  // for a while: a call whose client has gone.
  void end_stuck_call(unsigned worker, std::uint64_t generation, std::uint64_t id);

  // Large calls in flight on each worker, kept by the links.
  [[nodiscard]] std::atomic<int>& large_calls(unsigned worker);

 private:
  struct Slot;
  bool spawn(Slot& slot, std::string& error);

  unsigned io_threads_;
  WorkerLimits limits_;
  std::vector<std::unique_ptr<Slot>> slots_;
};

// WorkerLink
//
// One I/O thread's channels to every worker. Used only on that thread.
class WorkerLink {
 public:
  WorkerLink(WorkerPool& pool, unsigned thread, Executor executor);
  ~WorkerLink();
  WorkerLink(const WorkerLink&) = delete;
  WorkerLink& operator=(const WorkerLink&) = delete;

  // call
  //
  // Runs the call whose request body is `body` (moved out, and given back
  // once answered) in a worker and fills `response`. While it runs, a
  // client that closes its connection abandons it: false, and nothing is
  // answered; a worker stuck in an abandoned call is replaced.
  // Whether the test-only tools run (WorkerLimits).
  [[nodiscard]] bool test_tools() const { return pool_.limits().test_tools; }

  Task<bool> call(std::string& body, std::string_view tool, std::size_t input_size, Socket& client,
                  Response& response);

 private:
  struct Call;
  struct Channel;

  [[nodiscard]] bool busy(unsigned worker) const;
  unsigned route(bool large);
  void queue(Channel& channel, std::unique_ptr<Call> call);
  void flush(Channel& channel);
  void try_again_soon(Channel& channel);
  Task<void> read_answers(Channel& channel, std::uint64_t generation);
  void on_answer(Channel& channel, std::string_view frame);
  void on_death(Channel& channel);
  void settle(Call& call, bool answered);
  void tell(Call& call, const WorkerPool::Death& death);
  void connect(Channel& channel, const WorkerPool::Claim& claim);
  void watch_client(Socket& client, unsigned worker, std::uint64_t id);

  WorkerPool& pool_;
  unsigned thread_;
  Executor executor_;
  std::uint64_t next_id_;
  std::vector<std::unique_ptr<Channel>> channels_;
};

}  // namespace pelloriand::server
