#include "common/log.h"

#include <memory>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace zv {
namespace {

spdlog::logger& logger() {
  static const auto instance = [] {
    auto l =
        std::make_shared<spdlog::logger>("zv", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    l->set_pattern("%Y/%m/%d %H:%M:%S %v");
    l->set_level(spdlog::level::trace);
    l->flush_on(spdlog::level::trace);
    return l;
  }();
  return *instance;
}

}  // namespace

void logLine(std::string_view message) { logger().info("{}", message); }

}  // namespace zv
