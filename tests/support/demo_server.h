#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/error.h"

// zv-demo-community run by a test: started on ports the system picks, its log lines collected.
namespace zv::test {

struct DemoServerOptions {
  std::string binary;                  // the zv-demo-community executable
  std::string root;                    // the site folder
  int realmPorts = 0;                  // stand-in realm listeners to open
  std::vector<std::string> extraArgs;  // --slow, --break-after ...
  int port = 0;                        // 0: any free port; else this one, to come back on it
};

class DemoServer {
 public:
  static Result<std::unique_ptr<DemoServer>> start(const DemoServerOptions& options);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  int port() const { return port_; }
  const std::vector<int>& realmPorts() const { return realmPorts_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The log lines written so far, without their date and time.
  std::vector<std::string> log() const;

 private:
  DemoServer() = default;
  struct Reader;
  int pid_ = -1;
  int port_ = 0;
  std::vector<int> realmPorts_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace zv::test
