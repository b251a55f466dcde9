/*
 * Drives one bridge through a single PageDriver. It checks that a handler answering twice leaves
 * two answers, and that an unknown handler gets none. It also checks that navigate() changes the
 * origin of later requests and drops late answers to earlier calls.
 */
#include "testing/web/page_driver.hpp"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

using platform::Json;
using platform::web::BridgeRequest;
using platform::web::BridgeResponseCallback;
using platform::web::PageBridge;

TEST(PageDriver, RecordsEveryAnswerAndFollowsThePageToItsNewAddress) {
  auto bridge = std::make_shared<PageBridge>();
  std::vector<BridgeRequest> seen;
  BridgeResponseCallback kept;
  // The handler answers at once and keeps its callback, so the test can answer the same call again
  // later.
  bridge->registerHandler("twice", [&](const BridgeRequest& r, BridgeResponseCallback respond) {
    seen.push_back(r);
    respond(Json("first"));
    kept = respond;
  });
  PageDriver page(bridge, "https://cashier.test/a");

  auto call = page.callHandler("twice", Json::parse(R"({"k":[1]})"));
  kept(Json());
  EXPECT_EQ(page.answers(call), (std::vector<Json>{Json("first"), Json()}));
  auto unknown = page.callHandler("nobody", Json(1));
  EXPECT_TRUE(page.answers(unknown).empty());
  // The unknown handler's call never reached the registered handler, so only one request was seen.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].data, Json::parse(R"({"k":[1]})"));
  EXPECT_EQ(seen[0].origin, "https://cashier.test/a");

  page.navigate("https://elsewhere.test/b");
  kept(Json("late"));  // answers the page that has gone: dropped
  EXPECT_EQ(page.answers(call).size(), 2u);
  auto after = page.callHandler("twice");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].origin, "https://elsewhere.test/b");
  EXPECT_FALSE(seen[1].data);
  EXPECT_EQ(page.answers(after), std::vector<Json>{Json("first")});
  // The total of three is two answers to the first call plus one to the last; the unknown call's
  // none and the dropped "late" add nothing.
  EXPECT_EQ(page.answerCount(), 3u);
}

}  // namespace
}  // namespace qvtest
