// The worker role of the server's binary: started by the server (workers.h)
// as "pelloriand-server --worker {server pid} {channels}", it runs the tool
// calls the server sends it, one at a time, under the limits of
// WorkerLimits.
#pragma once

namespace pelloriand::server {

inline constexpr const char* WORKER_FLAG = "--worker";

// run_worker
//
// Serves calls until the server is gone; never returns. A worker started
// by hand, or whose server died before it was up, exits with status 2.
[[noreturn]] void run_worker(int argc, char** argv);

}  // namespace pelloriand::server
