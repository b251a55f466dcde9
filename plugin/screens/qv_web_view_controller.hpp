#pragma once
// A web page inside the plugin's stack (bank lists, agreements, links of the forms):
// the bar spins until the page below the given address has loaded, then shows the title.
#include "platform/net/url.hpp"
#include "platform/web/web_view.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"

class QVWebViewController : public QVBaseViewController, public platform::web::LegacyWebViewDelegate {
 public:
  static std::shared_ptr<QVWebViewController> initWithUrl(platform::net::Url url, std::string barTitle);

  void viewDidLoad() override;
  void addNavigationBar() override;
  void addAdBar() override {}
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;
  void webViewDidFinishLoad(platform::web::LegacyWebView& webView) override;

  std::string barTitle;
  platform::net::Url webViewUrl;
  const std::shared_ptr<platform::web::LegacyWebView>& webView() const { return _webView; }
  const std::shared_ptr<QVNavigationBar>& navigationBar() const { return _navigationBar; }

 private:
  std::shared_ptr<platform::web::LegacyWebView> _webView;
};
