/*
 * Runs the demo host's environment screen: a table of rows from demoRows, plus a tn field and
 * button placed above row 0 that start a payment through the payment control. Selecting a fetch
 * row shows a wait alert, fetches the tn over a URL connection whose delegate callbacks gather the
 * body, and starts the payment with that row's mode once loading finishes; a refused status or
 * failed transfer swaps the wait alert for a notice. Only callbacks of the current connection
 * count, and each new alert first dismisses the one alertView holds. The title follows whether the
 * payment app is installed and is refreshed on appearing and on an update notification.
 */
#include "demo/view_controller.hpp"

#include <algorithm>

#include "demo/qv_demo_rows.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"

namespace qvpaydemo {

using platform::Rect;

namespace {
constexpr const char* kInstalledTitle = "控件已安装";
constexpr const char* kDownloadTitle = "需要去下载控件";
constexpr const char* kNetworkError = "网络错误";
constexpr int kStatusOK = 200;
}  // namespace

void ViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  extendedLayout();
  tableView_ = platform::TableView::make(Rect(0, 0, maxWidth, maxHeight));
  // Data source and delegate are weak, so the table holds no strong reference back to the screen.
  tableView_->dataSource = std::weak_ptr<platform::TableViewDataSource>(self());
  tableView_->tableDelegate = std::weak_ptr<platform::TableViewDelegate>(self());
  view()->addSubview(tableView_);
  std::weak_ptr<ViewController> weak = self();
  // The observer captures a weak pointer, so a notification arriving after the screen is gone does
  // nothing.
  titleObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
      kUpdateTitleNotification, [weak](const platform::Notification&) {
        if (auto strong = weak.lock()) strong->updateTitle();
      });
}

void ViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  updateTitle();
}

void ViewController::updateTitle() {
  setTitle(paycontrol::QVPaymentControl::defaultControl()->isPaymentAppInstalled() ? kInstalledTitle : kDownloadTitle);
}

void ViewController::extendedLayout() {
  const auto screen = platform::Device::screenBounds();
  // From system version 7.0 the table is 64 points shorter than the screen, else 44: a
  // 568-point-tall screen gives 504 on 7.0 or later.
  const bool modern = platform::Device::systemVersionNumber() >= 7.0;
  if (modern) {
    edgesForExtendedLayout = platform::RectEdge::None;
    automaticallyAdjustsScrollViewInsets = false;
  }
  maxWidth = screen.width;
  maxHeight = screen.height - (modern ? 64 : 44);
  // With no navigation controller the bar is left as it is.
  if (auto container = navigationController()) container->navigationBar()->translucent = false;
}

void ViewController::viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator& coordinator) {
  platform::ViewController::viewWillTransitionToSize(size, coordinator);
  maxWidth = size.width;
  maxHeight = size.height - (platform::Device::systemVersionNumber() >= 7.0 ? 64 : 44);
  if (!tableView_) return;
  tableView_->setFrame(Rect(0, 0, maxWidth, maxHeight));
  // The rows stay within the new height: an offset scrolled in landscape would leave the
  // first rows above a taller list and blank below.
  const platform::Point offset = tableView_->contentOffset();
  // lowest is the greatest offset that still fills the view, never less than the top inset. With
  // top inset 0, content 600 high and a new height of 700, lowest is max(0, -100) = 0, so an
  // offset of 200 is clamped back to 0.
  const double lowest = std::max(-tableView_->contentInset.top,
                                 tableView_->contentSize().height + tableView_->contentInset.bottom - maxHeight);
  const double y = std::clamp(offset.y, -tableView_->contentInset.top, lowest);
  if (y != offset.y) tableView_->setContentOffset({offset.x, y});
}

int ViewController::numberOfRows(platform::TableView&, int) { return kRowCount; }

std::shared_ptr<platform::TableViewCell> ViewController::cellForRow(platform::TableView&, const platform::IndexPath& path) {
  auto cell = platform::TableViewCell::make(platform::TableViewCellStyle::Subtitle);
  cell->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
  if (auto detail = cell->detailTextLabel()) detail->setFont(platform::Font::systemFont(10));
  // Row 0's cell has no disclosure and only an empty view over it; the payer uses the field and
  // button instead.
  if (path.row == 0) {
    // The field and button lie on the screen's own view, above the table. They are made
    // once: a rebuilt row must not bury the field the payer typed into under an empty one.
    if (!tnText) {
      verifyButton_ = platform::Button::make(platform::ButtonType::System, Rect(240, 10, 80, 40));
      verifyButton_->setTitle("生产验证", platform::Normal);
      verifyButton_->addTarget(self(), &ViewController::productVerify, platform::TouchUpInside);
      view()->addSubview(verifyButton_);
      tnText = std::make_shared<platform::TextField>(Rect(20, 10, 210, 40));
      tnText->placeholder = "请在此处输入正式环境tn";
      tnText->keyboardType = platform::KeyboardType::NumbersAndPunctuation;
      view()->addSubview(tnText);
    }
    cell->setAccessoryType(platform::TableViewCellAccessory::None);
    cell->addSubview(platform::View::make(cell->bounds()));
    return cell;
  }
  // Rows are rebuilt from the profile for every cell, so a profile change shows once a cell is
  // redrawn.
  const auto rows = demoRows();
  const auto& row = rows[static_cast<std::size_t>(path.row)];
  cell->textLabel().setText(row.label);
  if (auto detail = cell->detailTextLabel()) detail->setText(row.detail);
  return cell;
}

void ViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  // Row 0 and any out-of-range row only deselect; row 0 pays through its button instead.
  if (path.row <= 0 || path.row >= kRowCount) {
    table.deselectRow(path, false);
    return;
  }
  const auto rows = demoRows();
  const auto& row = rows[static_cast<std::size_t>(path.row)];
  // tnMode is kept for didFinishLoading, which pays with the mode of the row tapped last.
  tnMode = row.mode;
  startNetWithURL(row.fetchAddress.value_or(""));
  table.deselectRow(path, true);
}

void ViewController::productVerify(platform::Control&) {
  // The button always pays in mode "00" with whatever the field holds, or an empty tn if the field
  // was never made.
  tnMode = "00";
  paycontrol::QVPaymentControl::defaultControl()->startPay(tnText ? tnText->text() : std::string(), kHostScheme, "00",
                                                           self());
}

void ViewController::startNetWithURL(const std::string& address) {
  showAlertWait();
  // A fetch still running is cancelled and replaced, and isCurrent then ignores any late callback
  // of it.
  if (connection_) connection_->cancel();
  connection_ = platform::net::UrlConnection::create(platform::net::UrlRequest(platform::net::Url::parse(address)),
                                                     self());
  connection_->start();
}

void ViewController::didReceiveResponse(platform::net::UrlConnection& connection, const platform::net::UrlResponse& response) {
  if (!isCurrent(connection)) return;
  // Any status other than 200 ends the fetch here; clearing connection_ makes later data or finish
  // callbacks of it fail isCurrent.
  if (response.statusCode != kStatusOK) {
    showAlertMessage(kNetworkError);
    connection.cancel();
    connection_ = nullptr;
    return;
  }
  // The buffer is reset on each accepted response, so bytes from an earlier attempt never prefix
  // the tn.
  responseData.clear();
}

void ViewController::didReceiveData(platform::net::UrlConnection& connection, const platform::net::Bytes& data) {
  if (isCurrent(connection)) responseData.insert(responseData.end(), data.begin(), data.end());
}

void ViewController::didFinishLoading(platform::net::UrlConnection& connection) {
  if (!isCurrent(connection)) return;
  connection_ = nullptr;
  hideAlert();
  // The whole body, as bytes, is the tn; an empty body only closes the wait alert, with no notice
  // and no payment.
  const std::string tn(responseData.begin(), responseData.end());
  responseData.clear();
  if (tn.empty()) return;
  paycontrol::QVPaymentControl::defaultControl()->startPay(tn, kHostScheme, tnMode, self());
}

void ViewController::didFailWithError(platform::net::UrlConnection& connection, const platform::net::UrlError&) {
  if (!isCurrent(connection)) return;
  connection_ = nullptr;
  responseData.clear();
  showAlertMessage(kNetworkError);
}

void ViewController::showAlertWait() {
  hideAlert();
  // The wait alert has no buttons, so only hideAlert takes it away.
  alertView = platform::AlertView::make("正在获取TN,请稍后...", "", self());
  auto indicator = platform::ActivityIndicator::make(platform::ActivityIndicatorStyle::White);
  alertView->show();
  const auto bounds = alertView->bounds();
  // The indicator is placed after show, from the shown alert's bounds: 15 left of centre and 10
  // below, so bounds of 270 by 120 put it at (120, 70).
  indicator->setCenter({bounds.width() / 2 - 15, bounds.height() / 2 + 10});
  indicator->startAnimating();
  alertView->addSubview(indicator);
}

void ViewController::showAlertMessage(const std::string& message) {
  hideAlert();
  alertView = platform::AlertView::make("提示", message, self(), std::string("确定"));
  alertView->show();
}

void ViewController::hideAlert() {
  if (!alertView) return;
  // alertView is emptied before the dismissal, so nothing running during it sees the old alert as
  // current.
  auto alert = std::move(alertView);
  alertView = nullptr;
  alert->dismissWithClickedButtonIndex(0, false);
}

void ViewController::clickedButtonAtIndex(platform::AlertView& alert, int) {
  // Only a click on the current alert clears it; a click from an alert already replaced leaves the
  // newer one in place.
  if (alertView.get() == &alert) alertView = nullptr;
}

}  // namespace qvpaydemo
