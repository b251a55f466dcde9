// The in-plugin web page opened from a check-box link: its title follows only the loads
// of its own address; the back button always works.
#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

qvtest::Reply html(const std::string& body) { return {.body = "<html><body>" + body + "</body></html>", .contentType = "text/html"}; }

class WebPage : public PluginSession {
 protected:
  // Opens a screen whose agreement link points at the address and taps the link.
  std::shared_ptr<QVWebViewController> openLink(const std::string& url) {
    auto screen = std::make_shared<TestScreen>();
    screen->checkBox = Json{{"label", "I agree"}, {"href_label", "the terms"}, {"href_url", url}, {"href_title", "Terms"}};
    open(screen);
    auto text = platform::uitest::findByText(root->view(), "the terms");
    auto link = text ? text->superview() : nullptr;  // the underlined button around the text
    EXPECT_TRUE(link && tap(link)) << platform::uitest::dumpTree(root->scrollView());
    std::shared_ptr<QVWebViewController> page;
    EXPECT_TRUE(runUntil([&] { return bool(page = std::dynamic_pointer_cast<QVWebViewController>(nav->topViewController())); }))
        << "the link did not push the page";
    return page;
  }
  static bool titled(const QVWebViewController& page) {
    auto title = page.navigationBar()->barTitle();
    return title && title->text() == "Terms" && !page.navigationBar()->loadingIndicator();
  }
  // The load has ended one way or the other.
  static bool settled(const QVWebViewController& page) {
    return page.webView() && page.webView()->request() && !page.webView()->isLoading();
  }
  std::unique_ptr<qvtest::SandboxServer> site = qvtest::SandboxServer::start();
};

TEST_F(WebPage, TheTitleReplacesTheSpinnerOnceThePageBelowItsAddressHasLoaded) {
  site->route("GET", "/terms", html("terms"));
  auto page = openLink(site->url("/terms"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(runUntil([&] { return page->appearance() == platform::ViewController::Appearance::Appeared; }));
  EXPECT_TRUE(page->navigationBar()->loadingIndicator()) << "no spinner while loading";
  EXPECT_FALSE(page->adBar() || page->warningBar());
  ASSERT_TRUE(runUntil([&] { return titled(*page); }));
}

TEST_F(WebPage, ARedirectElsewhereOrAFailedLoadKeepsTheSpinnerAndBackStillWorks) {
  // The page sends the view on to another address while it loads.
  site->route("GET", "/moved", html("<script>location = '/elsewhere';</script>"));
  site->route("GET", "/elsewhere", html("elsewhere"));
  auto closed = qvtest::SandboxServer::start();
  const std::string unreachable = closed->url("/gone");
  closed.reset();
  for (const std::string& url : {site->url("/moved"), unreachable}) {
    SCOPED_TRACE(url);
    auto page = openLink(url);
    ASSERT_TRUE(page);
    ASSERT_TRUE(runUntil([&] { return settled(*page); }));
    if (url == site->url("/moved")) {
      ASSERT_TRUE(runUntil([&] { return page->webView()->url() == site->url("/elsewhere"); }));
    }
    settle();
    EXPECT_FALSE(titled(*page));
    EXPECT_TRUE(page->navigationBar()->loadingIndicator());
    ASSERT_TRUE(runUntil([&] { return page->appearance() == platform::ViewController::Appearance::Appeared; }));
    ASSERT_TRUE(tap(page->navigationBar()->leftButton()));
    EXPECT_EQ(nav->topViewController(), root);
    ASSERT_TRUE(appeared(root));
    host->dismissViewController(false);
    ASSERT_TRUE(runUntil([&] { return host->presentedViewController() == nullptr; }));
    settle(0.1);
    nav.reset();
    root.reset();
  }
  EXPECT_EQ(site->requests().size(), 2u);
}

}  // namespace
}  // namespace screentest
