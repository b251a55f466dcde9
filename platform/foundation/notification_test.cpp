/*
 * Tests the delivery rules of the notification centre and of key-value observation: name filtering
 * and the empty-name wildcard, ending an observation through its token, removing observations from
 * inside a running block, synchronous delivery in order, and posting by Device::setReachability
 * only on a change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/device.hpp"
#include "platform/foundation/notification_center.hpp"

using namespace platform;

namespace {
class Account : public KeyValueObservable {
 public:
  // The int becomes a JSON number, so observers see 5 and not "5".
  void setBalance(int value) { didChangeValue("balance", value); }
  void setName(const std::string& value) { didChangeValue("name", value); }
};
}  // namespace

TEST(NotificationCenter, DeliversByNameWithObjectAndUserInfoUntilTheTokenGoes) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  std::vector<std::string> seen;
  auto named = center.addObserver("paid", [&](const Notification& n) {
    seen.push_back("paid:" + std::any_cast<std::string>(n.object) + ":" + n.userInfo.value("amount", ""));
  });
  // Registered after the named observer, so for "paid" the named entry comes first in the expected
  // list.
  auto all = center.addObserver("", [&](const Notification& n) { seen.push_back("all:" + n.name); });
  center.post("paid", std::string("order"), Json{{"amount", "1.00"}});
  center.post("other");
  // "other" reaches only the wildcard observer.
  EXPECT_EQ(seen, (std::vector<std::string>{"paid:order:1.00", "all:paid", "all:other"}));

  // Covers both ways to end an observation: destroying the token, and remove() while the token
  // still lives.
  named.reset();
  all->remove();
  seen.clear();
  center.post("paid", std::string("order"));
  EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, ObserverMayEndItsOwnAndLaterObservationsWhileCalled) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  std::size_t before = center.observerCount();
  std::vector<std::string> seen;
  Observation self, later;
  // The long capture lives on the heap: ending the observation inside the block must not
  // free it while the block still runs.
  std::string label(64, 'x');
  // self.reset() destroys this block's own token mid-call. The snapshot keeps the slot alive, so
  // the copied label is still readable after the reset.
  self = center.addObserver("once", [&, label](const Notification&) {
    self.reset();
    // The later slot is already in this delivery's snapshot but is now dead, so it is skipped; the
    // second post finds no entries at all.
    later.reset();
    seen.push_back(label);
  });
  later = center.addObserver("once", [&](const Notification&) { seen.push_back("later"); });
  center.post("once");
  center.post("once");
  EXPECT_EQ(seen, (std::vector<std::string>{label}));
  // Both entries were erased, which brings the shared default centre's count back to its starting
  // value.
  EXPECT_EQ(center.observerCount(), before);
}

TEST(KeyValueObservation, SynchronousInRegistrationOrderWithTheNewValue) {
  Account account;
  std::vector<std::string> seen;
  auto first = account.observeValue("balance", [&](const Json& v) { seen.push_back("1:" + v.dump()); });
  auto other = account.observeValue("name", [&](const Json& v) { seen.push_back("name:" + v.dump()); });
  auto second = account.observeValue("balance", [&](const Json& v) { seen.push_back("2:" + v.dump()); });
  account.setBalance(5);
  // Only the balance observers run, in registration order, before setBalance returns.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:5", "2:5"}));  // before setBalance returns
  first.reset();
  account.setBalance(6);
  account.setName("a");
  // dump() writes the text with its quotes.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:5", "2:5", "2:6", "name:\"a\""}));
}

TEST(Reachability, ChangeReachesAnObserverOnlyWhenTheStatusChanges) {
  std::vector<Reachability> seen;
  auto token = NotificationCenter::defaultCenter().addObserver(
      kReachabilityChangedNotification, [&](const Notification&) { seen.push_back(Device::profile().reachability); });
  // Relies on the profile still holding the default WiFi status.
  Device::setReachability(Reachability::WiFi);  // the default: no change
  Device::setReachability(Reachability::WWAN);
  Device::setReachability(Reachability::None);
  // Each entry reads the new status, because setReachability stores it before posting.
  EXPECT_EQ(seen, (std::vector<Reachability>{Reachability::WWAN, Reachability::None}));
}
