/*
 * The notification centre and key-value observation share one Registry template: a mutex-guarded
 * list of entries with an id, a key and a shared slot. Posting copies the matching slots under the
 * lock and calls them after the lock is released, so observers may add or end observations while
 * being called. add() returns a token that holds the registry and the slot weakly. Destroying the
 * token or calling remove() marks the slot dead and erases its entry; if the registry is gone,
 * only the mark happens.
 */
#include "platform/foundation/notification_center.hpp"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

// A list of (id, key, slot) whose entries are removed by token. Delivery works on a
// snapshot of shared slots, so an observer may remove itself or others while being
// called: a removed slot is skipped, and a block that ends its own observation stays
// alive until it returns.
template <class Fn>
struct Slot {
  // Atomic because remove() may clear it on one thread while another thread delivers a snapshot.
  std::atomic<bool> live{true};
  Fn fn;
  template <class... A>
  void operator()(A&&... args) const {
    // Checked just before each call, so a slot removed earlier in the same delivery is skipped.
    if (live) fn(std::forward<A>(args)...);
  }
};

template <class Fn>
struct Registry : std::enable_shared_from_this<Registry<Fn>> {
  using Block = Slot<Fn>;
  struct Entry {
    std::uint64_t id;
    std::string key;
    std::shared_ptr<Block> block;
  };
  mutable std::mutex mutex;
  std::vector<Entry> entries;
  // Ids start at 1 and only grow, so one token never erases another token's entry.
  std::uint64_t nextId = 1;

  std::vector<std::shared_ptr<Block>> matching(const std::string& key, bool emptyMatchesAll) const {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<Block>> out;
    for (const auto& e : entries) {
      // With emptyMatchesAll, an entry with an empty key receives every name. Key-value
      // observation passes false, so an empty key matches only the empty key.
      if (e.key == key || (emptyMatchesAll && e.key.empty())) out.push_back(e.block);
    }
    return out;
  }

  Observation add(std::string key, Fn fn) {
    std::lock_guard lock(mutex);
    std::uint64_t id = nextId++;
    // Shared ownership lets a snapshot keep the slot and its captured function alive even after
    // the entry is erased during the call.
    auto block = std::make_shared<Block>();
    block->fn = std::move(fn);
    entries.push_back({id, std::move(key), std::move(block)});
    struct Token : ObserverToken {
      std::weak_ptr<Registry> registry;
      std::uint64_t id;
      std::weak_ptr<Block> block;
      // A later remove() after an explicit one finds nothing to erase and marks an already dead
      // slot.
      ~Token() override { remove(); }
      void remove() override {
        // A snapshot taken before removal must not call the block any more.
        if (auto b = block.lock()) b->live = false;
        if (auto r = registry.lock()) {
          std::lock_guard lock(r->mutex);
          std::erase_if(r->entries, [&](const Entry& e) { return e.id == id; });
        }
      }
    };
    auto token = std::make_unique<Token>();
    // shared_from_this needs the registry to be owned by a shared_ptr, which both Impl
    // constructors provide through make_shared.
    token->registry = this->shared_from_this();
    token->id = id;
    token->block = entries.back().block;
    return token;
  }
};

using NotificationBlock = std::function<void(const Notification&)>;
using ValueBlock = std::function<void(const Json&)>;

}  // namespace

// Adds nothing to Registry; it gives the header's forward-declared Impl a definition.
struct NotificationCenter::Impl : Registry<NotificationBlock> {};

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never deleted.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

Observation NotificationCenter::addObserver(std::string name, NotificationBlock block) {
  return impl_->add(std::move(name), std::move(block));
}

void NotificationCenter::post(const Notification& notification) {
  // Entries are appended and matching() keeps their order, so delivery follows registration order.
  for (auto& block : impl_->matching(notification.name, true)) {
    (*block)(notification);
  }
}

void NotificationCenter::post(std::string name, std::any object, Json userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

// Counts entries under every name, wildcard observers included.
std::size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->entries.size();
}

struct KeyValueObservable::Impl : Registry<ValueBlock> {};

KeyValueObservable::KeyValueObservable() : kvo_(std::make_shared<Impl>()) {}
KeyValueObservable::~KeyValueObservable() = default;

Observation KeyValueObservable::observeValue(std::string key, ValueBlock block) {
  return kvo_->add(std::move(key), std::move(block));
}

// Delivered synchronously on the caller's thread, only to observers of exactly this key.
void KeyValueObservable::didChangeValue(const std::string& key, const Json& newValue) {
  for (auto& block : kvo_->matching(key, false)) {
    (*block)(newValue);
  }
}

}  // namespace platform
