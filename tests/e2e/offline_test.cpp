// The end-to-end group runs where only loopback exists, so a stray outside address in a test,
// the demo or a launcher's default fails at once instead of leaving the machine.
#include <net/if.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zv::e2e {
namespace {

TEST(OfflineE2E, OnlyTheLoopbackInterfaceExists) {
  std::vector<std::string> names;
  if (struct if_nameindex* list = if_nameindex()) {
    for (const struct if_nameindex* i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
    if_freenameindex(list);
  }
  EXPECT_EQ(names, std::vector<std::string>{"lo"});
}

}  // namespace
}  // namespace zv::e2e
