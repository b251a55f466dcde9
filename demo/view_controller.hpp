#pragma once
// The demo's one screen: the table of server environments. Row 0 takes a typed
// production tn ("生产验证"); a tap on any other row fetches a tn from that row's merchant
// simulator (a GET whose whole body is the tn) behind a wait alert and starts the
// payment in the row's mode with the scheme "paydemo". The title tells whether a payment
// app is installed; it is refreshed on every appearance and on "updateTitleForQVPay".
//
// A refused status and a failed transfer both end in the "提示" / "网络错误" notice, so the
// button-less wait alert never stays up. One fetch at a time: a new one cancels the
// one before, so a slow answer can never start a second payment.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {
class Control;
}

namespace qvpaydemo {

inline constexpr const char* kUpdateTitleNotification = "updateTitleForQVPay";
inline constexpr const char* kHostScheme = "paydemo";

class ViewController : public platform::ViewController,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate,
                       public platform::net::UrlConnectionDelegate,
                       public platform::AlertViewDelegate {
 public:
  static std::shared_ptr<ViewController> make() { return std::make_shared<ViewController>(); }

  platform::net::Bytes responseData;
  std::shared_ptr<platform::AlertView> alertView;
  double maxWidth = 0;
  double maxHeight = 0;
  std::string tnMode;
  std::shared_ptr<platform::TextField> tnText;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void updateTitle();
  void extendedLayout();
  // The list follows the screen's size when the device turns (its rows have room for it),
  // its offset kept within the content.
  void viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator& coordinator) override;
  std::shared_ptr<platform::TableView> tableView() const { return tableView_; }

  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

  void productVerify(platform::Control&);
  void startNetWithURL(const std::string& address);

  void didReceiveResponse(platform::net::UrlConnection& connection, const platform::net::UrlResponse& response) override;
  void didReceiveData(platform::net::UrlConnection&, const platform::net::Bytes& data) override;
  void didFinishLoading(platform::net::UrlConnection&) override;
  void didFailWithError(platform::net::UrlConnection&, const platform::net::UrlError& error) override;

  void showAlertWait();
  void showAlertMessage(const std::string& message);
  void hideAlert();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

 private:
  std::shared_ptr<ViewController> self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }
  bool isCurrent(const platform::net::UrlConnection& connection) const { return connection_.get() == &connection; }

  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::net::UrlConnection> connection_;
  platform::Observation titleObservation_;
  std::shared_ptr<platform::Button> verifyButton_;
};

}  // namespace qvpaydemo
