// Connections: what the socket brings is fed to Beast's parser, ours (no
// allocation per request once a connection's buffers have grown), the router
// answers, and the answer bytes go out in one write. One deadline per
// connection bounds every wait (deadline.h). Each I/O thread runs an io_context of its
// own; connections are dealt to them in turn, each a coroutine on one context,
// so a connection's steps never run on two threads at once and need no strand.
// Tool calls that may run long or fail hard go to the worker processes
// (runs_in_worker, workers.h), so that an I/O thread never sits in one while
// its other connections, or the listener, wait, and a fault in one costs
// that call alone.
//
// Limits chosen for a localhost developer service:
//   header 32 KiB (431 and close beyond), body 2 MiB (413);
//   10 s to receive a request header, which also closes idle keep-alive
//   connections; 30 s for a body and for writing an answer.
// GCC 12 misreads the coroutine frames' own operator new/delete pair as
// mismatched when inlining under the sanitizers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "serve.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "deadline.h"
#include "listen.h"
#include "log.h"
#include "workers.h"

namespace pelloriand::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::size_t HEADER_LIMIT = 32 * 1024;
constexpr auto HEADER_TIMEOUT = 10s;
constexpr auto BODY_TIMEOUT = 30s;
constexpr auto WRITE_TIMEOUT = 30s;
// Buffers grown by one large request are released instead of kept per
// connection, so 512 idle connections cost little memory.
constexpr std::size_t KEEP_CAPACITY = 64 * 1024;
// After a request whose body or answer is larger than this, freed memory is
// handed back to the system (see release_after_request).
constexpr std::size_t TRIM_AFTER = 256 * 1024;
// Completion token: errors come back as values, never as exceptions.
using Acceptor = tcp::acceptor::rebind_executor<Executor>::other;
constexpr auto use_ec = asio::as_tuple(asio::use_awaitable_t<Executor>{});
struct IoThread {
  asio::io_context context{1};
  std::unique_ptr<WorkerLink> link;
};
using IoThreads = std::span<const std::unique_ptr<IoThread>>;

// What one request's header tells us, in strings reused across requests.
struct RequestState {
  std::string method;
  std::string target;
  std::string content_type;
  bool has_content_type = false;
  bool expect_continue = false;
  bool transfer_encoding = false;
  int version = 11;
  std::string body;

  // Forgets the previous request, keeping the strings' capacity.
  void reset() {
    method.clear();
    target.clear();
    content_type.clear();
    has_content_type = false;
    expect_continue = false;
    transfer_encoding = false;
    body.clear();
  }
};

class RequestParser final : public http::basic_parser<true> {
 public:
  explicit RequestParser(RequestState& state) : state_(state) { state_.reset(); }

 private:
  void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                       int version, beast::error_code&) override {
    state_.method.assign(method.data(), method.size());
    state_.target.assign(target.data(), target.size());
    state_.version = version;
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
  void on_field_impl(http::field name, beast::string_view, beast::string_view value,
                     beast::error_code&) override {
    if (name == http::field::content_type && !state_.has_content_type) {
      state_.has_content_type = true;
      state_.content_type.assign(value.data(), value.size());
    } else if (name == http::field::expect && beast::iequals(value, "100-continue")) {
      state_.expect_continue = true;
    } else if (name == http::field::transfer_encoding) {
      state_.transfer_encoding = true;
    }
  }
  // A transfer coding list that does not end in "chunked" leaves the body's
  // end unknown: whatever follows could be read as the next request, so the
  // request is refused (400) and the connection closed.
  void on_header_impl(beast::error_code& ec) override {
    if (state_.transfer_encoding && !chunked()) ec = http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                         beast::error_code&) override {
    if (length && *length <= BODY_LIMIT) state_.body.reserve(static_cast<std::size_t>(*length));
  }
  std::size_t on_body_impl(beast::string_view body, beast::error_code&) override {
    return append_body(body);
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                 beast::error_code&) override {
    return append_body(body);
  }
  // A body that cannot grow throws std::bad_alloc out of the parser, into
  // the connection's coroutine, which answers 503 (session).
  std::size_t append_body(beast::string_view body) {
    state_.body.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  RequestState& state_;
};

bool is_quiet_end(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
         ec == beast::error::timeout || ec == asio::error::broken_pipe ||
         ec == http::error::partial_message;
}

// A header that could not be read earns an answer unless the client simply
// left (between requests, or with nothing of a request sent).
bool answers_header_error(const beast::error_code& ec, const beast::flat_buffer& input) {
  if (ec == http::error::partial_message) return input.size() != 0;
  return !is_quiet_end(ec);
}

// Memory for large requests. Under an address-space limit (RLIMIT_AS) a
// large request is admitted only while the ones in flight hold less than a
// quarter of it, counting LARGE_REQUEST_COPIES times its body (the body, the
// input read from it, the answer and its bytes on the wire); past that it is
// answered 503 at once. The large buffers then run out before the limit
// does, and the small allocations that the I/O threads' own machinery makes
// never fail: some of those (Asio's, while a coroutine is torn down) end the
// process when they do.
constexpr std::int64_t LARGE_REQUEST_COPIES = 6;
std::atomic<std::int64_t> large_request_room{std::numeric_limits<std::int64_t>::max()};

void size_large_request_room() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    large_request_room = static_cast<std::int64_t>(limit.rlim_cur / 4);
}

// What one connection keeps from one request to the next.
struct Connection {
  explicit Connection(Socket s) : socket(std::move(s)), deadline(socket) {}
  ~Connection() { give_back_room(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Socket socket;
  Deadline deadline;
  beast::flat_buffer input;
  RequestState state;
  ConversionRequest scratch;
  Response response;
  std::string out;
  bool answering = false;  // some of the current answer may have gone out
  std::int64_t room = 0;   // of large_request_room, held for the current request

  // Takes room for a request whose body is `body` bytes; false when there
  // is not enough.
  bool take_room(std::uint64_t body) {
    const std::int64_t need = LARGE_REQUEST_COPIES * static_cast<std::int64_t>(body);
    if (large_request_room.fetch_sub(need) < need) {
      large_request_room += need;
      return false;
    }
    room += need;
    return true;
  }
  void give_back_room() {
    large_request_room += room;
    room = 0;
  }

  void start_answer() {
    answering = false;
    response.status = 200;
    response.body.clear();
    response.allow = {};
    response.preflight = false;
    response.head = false;
    response.content_type = {};
  }

  // Frees the buffers one large request grew, so that idle connections cost
  // little. After a large request, free blocks inside the allocator's heaps
  // are handed back too: a small block still in use (another connection's
  // buffer, say) above them keeps the heap from shrinking at its top, and
  // without a trim those pages would stay resident. The trim walks the free
  // lists, cheap next to a request of that size.
  void release_after_request() {
    give_back_room();
    const bool large = state.body.size() > TRIM_AFTER || out.size() > TRIM_AFTER;
    if (out.capacity() > KEEP_CAPACITY) std::string().swap(out);
    if (state.body.capacity() > KEEP_CAPACITY) std::string().swap(state.body);
    if (response.body.capacity() > KEEP_CAPACITY) std::string().swap(response.body);
    if (scratch.input.capacity() > KEEP_CAPACITY) std::string().swap(scratch.input);
    if (input.capacity() > KEEP_CAPACITY && input.size() == 0) input.shrink_to_fit();
    if (large) ::malloc_trim(0);
  }

  // Everything one connection holds, for a connection that ran out of memory.
  void release_all() {
    give_back_room();
    std::string().swap(out);
    std::string().swap(state.body);
    std::string().swap(response.body);
    std::string().swap(scratch.input);
    input.clear();
    input.shrink_to_fit();
  }
};

// Sends what is left, then reads and drops what the client still sends for a
// moment, so that closing with unread input does not reset the answer away.
Task<void> close_gracefully(Connection& c) {
  beast::error_code ec;
  c.socket.shutdown(tcp::socket::shutdown_send, ec);
  std::array<char, 16384> sink;
  c.deadline.expires_after(2s);
  std::size_t drained = 0;
  while (!ec && !c.deadline.expired() && drained < 8 * BODY_LIMIT) {
    std::size_t n = 0;
    std::tie(ec, n) = co_await c.socket.async_read_some(asio::buffer(sink), use_ec);
    drained += n;
  }
  c.socket.close(ec);
}

// Feeds the parser what the connection holds, reading more until it has the
// header (`whole` false, within the header deadline) or the whole request
// (within the body's). This is Beast's async_read_header and async_read,
// with their errors, without the layers of composed operations and without
// the round through the io_context they make when the buffer already holds
// what is asked for, as a small request's body always does once its header
// is read.
Task<beast::error_code> read_request(Connection& c, RequestParser& parser, bool whole) {
  beast::flat_buffer& input = c.input;
  c.deadline.expires_after(whole ? BODY_TIMEOUT : HEADER_TIMEOUT);
  beast::error_code ec;
  while (!(whole ? parser.is_done() : parser.is_header_done())) {
    if (input.size() != 0) {
      input.consume(parser.put(input.data(), ec));
      if (ec != http::error::need_more) {
        if (ec) co_return ec;
        continue;
      }
      ec = {};
    }
    if (c.deadline.expired()) co_return beast::error::timeout;
    std::size_t n = 0;
    std::tie(ec, n) =
        co_await c.socket.async_read_some(input.prepare(beast::read_size(input, 65536)), use_ec);
    input.commit(n);
    if (ec == asio::error::eof) {
      if (!parser.got_some()) co_return http::error::end_of_stream;
      ec = {};
      parser.put_eof(ec);  // a request cut short is partial_message
      co_return ec;
    }
    if (ec) co_return ec;
  }
  co_return ec;
}

// Writes all of `bytes` within the write deadline; false when that failed.
Task<bool> write_all(Connection& c, asio::const_buffer bytes) {
  c.deadline.expires_after(WRITE_TIMEOUT);
  while (bytes.size() != 0) {
    if (c.deadline.expired()) co_return false;
    auto [ec, n] = co_await c.socket.async_write_some(bytes, use_ec);
    if (ec) co_return false;
    bytes += n;
  }
  co_return true;
}

// Every route but POST /v1/convert is answered from the header alone.
void answer_from_header(const Routed& routed, ToolFilter filter, Response& response) {
  switch (routed.route) {
    case Route::index:
      handle_index(response);
      return;
    case Route::tools:
      handle_tools(response, filter);
      return;
    case Route::options:
      response.preflight = true;
      response.allow = routed.allow;
      return;
    case Route::method_not_allowed:
      response.status = 405;
      response.allow = routed.allow;
      return;
    case Route::not_found:
    case Route::convert:  // read_and_convert's
      response.status = 404;
      return;
  }
}

// runs_in_worker
//
// Whether a tool call goes to a worker process rather than running on the
// connection's I/O thread. The hop costs about as much as a small request
// itself, so most calls stay inline: they take microseconds, and the time
// they take grows with their input. Only two tools can take far longer than
// their input's size suggests, and they run C and C++ libraries on the
// input: geom (a buffer or an intersection of many vertices runs for
// seconds) and format (a document of nested anchors and aliases expands);
// they always go (their rows in the tool table say so). So does any input
// over 64 KiB, whatever the tool, since even a linear pass over a large
// input would hold up every other connection of that thread for
// milliseconds.
bool runs_in_worker(std::string_view tool, std::size_t input_size, bool test_tools) {
  if (input_size > LARGE_INPUT) return true;
  const ToolEntry* row = find_tool(tool);
  if (row != nullptr) return row->runs_on == RunsOn::worker_call;
  return test_tools && is_test_tool(tool);
}

// POST /v1/convert: admitted or refused on its header, then the body is read
// and goes to the handler. False when the client
// went away and nothing is to be answered.
Task<bool> read_and_convert(RequestParser& parser, Connection& c, WorkerLink& link) {
  ConvertHead head;
  if (c.state.has_content_type) head.content_type = c.state.content_type;
  if (auto length = parser.content_length()) head.content_length = *length;
  head.expect_continue = c.state.expect_continue;
  head.body_complete = parser.is_done();
  const Admission admission = admit_convert(head);
  if (admission.status != 0) {
    reject(c.response, admission.status, admission.reason);
    co_return true;
  }
  const std::uint64_t body = head.content_length.value_or(BODY_LIMIT);
  if (body > TRIM_AFTER && !c.take_room(body)) {
    reject(c.response, 503, SHORT_OF_MEMORY);
    co_return true;
  }
  if (admission.send_continue) {
    static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!co_await write_all(c, asio::buffer(CONTINUE))) co_return false;
  }
  parser.body_limit(BODY_LIMIT);
  const beast::error_code ec = co_await read_request(c, parser, true);
  if (ec == http::error::body_limit) {
    reject(c.response, 413, REJECT_TOO_LARGE);
  } else if (ec) {
    if (is_quiet_end(ec)) co_return false;
    reject(c.response, 400, "Failed to buffer the request body: " + ec.message());
  } else if (read_convert_body(c.state.body, c.scratch, c.response)) {
    if (runs_in_worker(c.scratch.tool, c.scratch.input.size(), link.test_tools())) {
      if (!co_await link.call(c.state.body, c.scratch.tool, c.scratch.input.size(), c.socket,
                              c.response))
        co_return false;
    } else {
      run_convert(c.scratch, c.response);
    }
  }
  co_return true;
}

// Writes the answer in one piece; false when the client is gone. Most
// answers fit in the socket's send buffer and go out in one non-blocking
// write, with no timer to arm and no wait; the rest is written under the
// write deadline.
Task<bool> send_answer(Connection& c, bool keep_alive) {
  c.out.clear();
  write_response(c.response, keep_alive, keep_alive && c.state.version == 10, c.out);
  c.answering = true;
  beast::error_code ec;
  const std::size_t sent = c.socket.write_some(asio::buffer(c.out), ec);
  if (ec && ec != asio::error::would_block) co_return false;
  if (sent == c.out.size()) co_return true;
  co_return co_await write_all(c, asio::buffer(c.out) + sent);
}

// Logs what ended a connection or an accept; logging may itself fail to
// allocate, and then the event is lost rather than the thread.
void log_failure(std::string_view what, const char* cause) noexcept {
  try {
    log::event(log::Level::error, "pelloriand_http::server", std::string(what) + ": " + cause);
  } catch (...) {
  }
}

// One connection's requests: read a header, route, maybe read the body,
// answer, and go round again while the client keeps the connection alive.
Task<void> serve_requests(Connection& c, ToolFilter filter, WorkerLink& link) {
  for (;;) {
    RequestParser parser(c.state);
    parser.header_limit(HEADER_LIMIT);
    parser.body_limit(boost::none);  // applied after the content-type check
    const beast::error_code ec = co_await read_request(c, parser, false);
    c.start_answer();
    if (ec) {
      // Not HTTP, a header too large or unreadable framing: answer once, close.
      if (!answers_header_error(ec, c.input)) co_return;
      c.response.status = ec == http::error::header_limit ? 431 : 400;
      if (co_await send_answer(c, false)) co_await close_gracefully(c);
      co_return;
    }
    const Routed routed = route(c.state.method, c.state.target);
    if (routed.route != Route::convert) {
      answer_from_header(routed, filter, c.response);
    } else if (!co_await read_and_convert(parser, c, link)) {
      co_return;
    }
    c.response.head = routed.head;
    const bool keep_alive = parser.keep_alive() && parser.is_done();
    if (!co_await send_answer(c, keep_alive)) co_return;
    c.release_after_request();
    if (!keep_alive) {
      co_await close_gracefully(c);
      co_return;
    }
  }
}

// A connection's life. Whatever throws while one of its requests is read or
// answered, a failed allocation mostly, ends this connection alone: once its
// buffers are freed it is answered 503 if no byte of an answer has gone out
// yet, and closed.
Task<void> session(Socket socket, ToolFilter filter, WorkerLink& link) {
  Connection c(std::move(socket));
  bool short_of_memory = false;
  try {
    co_await serve_requests(c, filter, link);
    co_return;
  } catch (const std::bad_alloc& e) {
    short_of_memory = true;
    log_failure("connection error", e.what());
  } catch (const std::exception& e) {
    log_failure("connection error", e.what());
  }
  if (!short_of_memory || c.answering) co_return;
  c.release_all();
  try {
    c.start_answer();
    reject(c.response, 503, SHORT_OF_MEMORY);
    if (co_await send_answer(c, false)) co_await close_gracefully(c);
  } catch (const std::exception&) {
    // Still no memory: the connection closes unanswered.
  }
}

// The accept loop: accepts for ever, dealing the connections to the I/O
// threads in turn; each becomes a coroutine there. It is written with plain
// completion handlers rather than as a coroutine: a coroutine whose next
// operation cannot be allocated is destroyed, not resumed with the error,
// and the service would stop accepting for good. Here every step that
// allocates is tried again until it goes: a failed accept, or a connection
// that cannot be set up for want of memory, costs that connection and a
// pause.
struct Accepting {
  Acceptor& acceptor;
  IoThreads threads;
  ToolFilter filter;
  Timer pause;
  std::size_t next = 0;
};

void accept_next(Accepting& a);

void start_session(Accepting& a, Socket socket, IoThread& thread) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  socket.non_blocking(true, ec);  // for send_answer's first write
  auto executor = socket.get_executor();
  asio::co_spawn(executor, session(std::move(socket), a.filter, *thread.link),
                 [](std::exception_ptr) {});
}

void on_accepted(Accepting& a, IoThread& thread, const beast::error_code& ec, Socket socket) {
  auto wait = 0ms;
  if (!ec) {
    try {
      start_session(a, std::move(socket), thread);
    } catch (const std::exception& e) {
      log_failure("accept error", e.what());
      wait = 100ms;
    }
  } else if (ec != asio::error::connection_refused && ec != asio::error::connection_aborted &&
             ec != asio::error::connection_reset) {
    log_failure("accept error", ec.message().c_str());
    wait = 1000ms;
  }
  if (wait.count() != 0) {
    try {
      a.pause.expires_after(wait);
      a.pause.async_wait([&a](const beast::error_code&) { accept_next(a); });
      return;
    } catch (const std::exception&) {
      // No memory for the pause either: accept again at once.
    }
  }
  accept_next(a);
}

void accept_next(Accepting& a) {
  IoThread& thread = *a.threads[a.next];
  a.next = (a.next + 1) % a.threads.size();
  for (;;) {
    try {
      a.acceptor.async_accept(thread.context.get_executor(),
                              [&a, &thread](const beast::error_code& ec, Socket socket) {
                                on_accepted(a, thread, ec, std::move(socket));
                              });
      return;
    } catch (const std::exception& e) {
      log_failure("accept error", e.what());
      std::this_thread::sleep_for(10ms);
    }
  }
}

// An I/O thread's loop. An exception that leaves a completion handler
// (allocating the next operation's handler, say) has destroyed that handler,
// and with it the one connection's coroutine waiting on it; the thread
// serves the others on.
void serve_on(asio::io_context& context) {
  for (;;) {
    try {
      context.run();
      return;
    } catch (const std::exception& e) {
      log_failure("connection error", e.what());
    }
  }
}

}  // namespace

void run_server(std::string host, std::uint16_t port, unsigned io_threads, unsigned workers,
                ToolFilter filter) {
  std::string address = fmt::format("{}:{}", host, port);
  // glibc raises its mmap threshold to the size of each large block freed
  // (up to 32 MiB) and its heap-trim threshold to twice that, so after a few
  // 2 MiB requests every thread's heap would keep tens of MB of free top for
  // good. Fixed thresholds keep large blocks mapped and returned at once, and
  // a heap top above 1 MiB is given back; the free blocks left inside the
  // heaps go back through malloc_trim after a large request.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(TRIM_AFTER));
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  size_large_request_room();
  // Every thread and worker process the service will have is started
  // before the listener is bound and the banner printed: a machine that
  // cannot give them fails at start-up, before any client was told to come.
  // The I/O threads wait in their io_context, held open by a work guard.
  std::vector<std::unique_ptr<IoThread>> threads;
  std::vector<asio::executor_work_guard<Executor>> guards;
  // The threads are never joined: the process ends only by a signal or
  // _exit, so none is ever destroyed while it runs.
  std::vector<std::thread> running;
  try {
    for (unsigned i = 0; i < io_threads; ++i) {
      threads.push_back(std::make_unique<IoThread>());
      guards.push_back(asio::make_work_guard(threads.back()->context.get_executor()));
    }
    // The calling thread runs the first context.
    for (unsigned i = 1; i < io_threads; ++i)
      running.emplace_back([&context = threads[i]->context] { serve_on(context); });
  } catch (const std::exception& e) {
    log::fatal("failed to build tokio runtime", e.what());
  }
  WorkerPool pool(workers, io_threads, worker_limits_from_environment());
  pool.start();
  for (unsigned i = 0; i < io_threads; ++i)
    threads[i]->link = std::make_unique<WorkerLink>(pool, i, threads[i]->context.get_executor());
  int fd = bind_address(host, port, address);
  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_len);
  Acceptor acceptor(threads[0]->context.get_executor(),
                    bound.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd);
  Accepting accepting{acceptor, threads, filter, Timer(acceptor.get_executor())};
  accept_next(accepting);
  log::event(log::Level::info, "pelloriand_server",
             fmt::format("Pelloriand API listening on http://{} (localhost only)",
                         url_address(host, port)));
  serve_on(threads[0]->context);
  log::fatal("server error", "the I/O loop ended");
}

}  // namespace pelloriand::server
