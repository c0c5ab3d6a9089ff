/*
 * Runs `readCommandLine` over a table of argument lists and checks the automation flag, the port
 * and that every argument is passed on unchanged.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "deeplink/single_instance.h"

namespace zv {
namespace {

TEST(CommandLine, TestFlagsNeverMoveTheFirstArgument) {
  // Must outlive the cases, which hold pointers into it.
  const std::string link = "zv-emu-launcher://connect?host=a.example";
  const uint16_t fixed = deeplink::kSingleInstancePort;
  struct Case {
    std::vector<const char*> argv;
    bool automation;
    uint16_t port;
  };
  for (const Case& c : {
           // `--automation` counts only as the first argument, while the port flag also works
           // after a link. 70000 does not fit 16 bits and "12x" is not all digits, so both keep
           // the fixed port.
           Case{{"zv"}, false, fixed},
           Case{{"zv", "--automation"}, true, fixed},
           Case{{"zv", "--automation", "--single-instance-port=4100"}, true, 4100},
           Case{{"zv", link.c_str()}, false, fixed},
           Case{{"zv", link.c_str(), "--automation"}, false, fixed},
           Case{{"zv", link.c_str(), "--single-instance-port=4100"}, false, 4100},
           Case{{"zv", " --automation"}, false, fixed},
           Case{{"zv", "--single-instance-port=70000"}, false, fixed},
           Case{{"zv", "--single-instance-port=12x"}, false, fixed},
       }) {
    const CommandLine line = readCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    const std::string shown = c.argv.size() > 1 ? c.argv[1] : "";
    EXPECT_EQ(line.args, std::vector<std::string>(c.argv.begin() + 1, c.argv.end())) << shown;
    EXPECT_EQ(line.automation, c.automation) << shown;
    EXPECT_EQ(line.channelPort, c.port) << shown;
  }
}

}  // namespace
}  // namespace zv
