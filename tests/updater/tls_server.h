#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/temp_dir.h"

// An HTTPS server on 127.0.0.1 with a certificate made for the test: the test trusts it by
// naming caFile() as the only certificate authority.
namespace zv::test {

class TlsServer {
 public:
  TlsServer();
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // "https://127.0.0.1:PORT"
  const std::string& base() const { return base_; }
  const std::string& caFile() const { return caFile_; }

  // 200 with `body` for GET `path`; a 302 to `location`.
  void serve(const std::string& path, std::string body);
  void redirect(const std::string& path, std::string location);

 private:
  struct Route {
    int status = 200;
    std::string body;
    std::string location;
  };
  TempDir dir_;
  std::string caFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::string base_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
};

}  // namespace zv::test
