#include <memory>

namespace {

struct Collected {
  virtual ~Collected() = default;
};

}  // namespace

// The last owner goes while a weak reference remains: the release takes its out-of-line path.
void dropWithAWeakReference() {
  auto owner = std::make_shared<Collected>();
  std::weak_ptr<Collected> watcher = owner;
  owner.reset();
}
