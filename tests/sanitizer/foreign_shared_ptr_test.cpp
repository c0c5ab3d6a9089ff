// Our executable carries an instrumented copy of shared_ptr's release, which the library's own
// release resolves to; the library's control blocks have no type information to check.
#include <cstdio>
#include <memory>

void dropWithAWeakReference();

int main() {
  auto ours = std::make_shared<int>(1);
  std::weak_ptr<int> watcher = ours;
  ours.reset();
  dropWithAWeakReference();
  std::puts("released");
  return 0;
}
