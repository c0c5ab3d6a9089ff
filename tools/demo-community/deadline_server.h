#pragma once

#include <chrono>

#include <httplib.h>

namespace zv::demo {

// An HTTP server whose every request must arrive whole within a deadline, so clients that send
// their headers a byte at a time cannot keep its workers for ever.
class DeadlineServer : public httplib::Server {
 public:
  explicit DeadlineServer(std::chrono::milliseconds requestDeadline);

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Waits until the next request's first byte is there; false when the connection or the
  // server ends first, or the keep-alive time runs out.
  bool awaitRequest(socket_t sock) const;

  std::chrono::milliseconds requestDeadline_;
};

}  // namespace zv::demo
