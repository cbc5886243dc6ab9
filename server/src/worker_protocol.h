// What the server and its worker processes say to each other over a
// socketpair: frames of a 12-byte header (the length of the payload, then
// the call's id) and the payload. Both ends are the same binary on the same
// machine, so the numbers go in the host's own byte order.
//
// A call's payload is the body of POST /v1/convert as the client sent it,
// already read once by the server; its answer's payload is one byte, ANSWER_OK
// (200 with a ConversionResult) or ANSWER_SHORT_OF_MEMORY (503), then the
// body. A worker's first frame is READY_ID with no payload: it is up.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pelloriand::server::worker {

inline constexpr std::size_t HEADER_SIZE = 12;
inline constexpr std::uint64_t READY_ID = 0;
inline constexpr char ANSWER_OK = 'j';
inline constexpr char ANSWER_SHORT_OF_MEMORY = 'm';

struct FrameHeader {
  std::uint32_t length = 0;
  std::uint64_t id = 0;
};

inline void write_header(char* out, FrameHeader header) {
  std::memcpy(out, &header.length, sizeof header.length);
  std::memcpy(out + sizeof header.length, &header.id, sizeof header.id);
}

inline FrameHeader read_header(const char* in) {
  FrameHeader header;
  std::memcpy(&header.length, in, sizeof header.length);
  std::memcpy(&header.id, in + sizeof header.length, sizeof header.id);
  return header;
}

// The size of the first frame of `bytes` when the whole of it is there, else 0.
inline std::size_t whole_frame(std::string_view bytes) {
  if (bytes.size() < HEADER_SIZE) return 0;
  const std::size_t size = HEADER_SIZE + read_header(bytes.data()).length;
  return bytes.size() >= size ? size : 0;
}

// WorkerPage
//
// One shared page per worker, written by the worker and read by the server:
// which call it is running and since when, so that the server knows, when
// the worker dies, which call killed it and which ones it never started, and
// can route small calls around a worker stuck in a long one.
struct WorkerPage {
  std::atomic<std::uint64_t> running{0};        // the call's id, 0 between calls
  std::atomic<std::int64_t> started_ns{0};      // CLOCK_MONOTONIC when it began
  std::atomic<std::uint64_t> out_of_memory{0};  // the id of a call an allocation failed in
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// File descriptors of a worker process: its page, then one channel per
// I/O thread of the server.
inline constexpr int PAGE_FD = 3;
inline constexpr int FIRST_CHANNEL_FD = 4;

}  // namespace pelloriand::server::worker
