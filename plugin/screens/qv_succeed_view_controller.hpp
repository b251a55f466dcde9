#pragma once
// The result screen of a successful payment: the server's success text (one span of it
// may be coloured), the promotion and instalment notes, a note on a temporary payment
// and the lucky-draw offers fetched from the server. It stores the pay mode just used as
// the next payment's default, rebuilds itself on every appearance, is the only screen
// left on the stack once shown, and its one button ends the plugin with "success".
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_look.hpp"

class QVSucceedViewController : public QVBaseViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
 public:
  static std::shared_ptr<QVSucceedViewController> make();
  ~QVSucceedViewController() override;

  // The success text with its highlight span resolved: "<RRGGBB#text>" shows as the text,
  // in that colour. Malformed markup leaves the message as it stands.
  static platform::AttributedString atrributedStringFromInfo(const std::string& info, const platform::Color& colour);

  void viewDidLoad() override;
  void addAdBar() override {}
  void addNavigationBar() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void addSubViews() override;
  void nextAction(platform::Control& sender) override;
  // The payment is done whatever closes the plugin now.
  std::optional<std::string> resultWhenClosed() const override { return "success"; }
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, const platform::IndexPath& path) override;
  std::optional<double> heightForRow(platform::TableView&, const platform::IndexPath&) override {
    return qvlook::kRowHeight;
  }
  std::optional<double> heightForHeader(platform::TableView&, int) override { return 21; }
  std::optional<double> heightForFooter(platform::TableView&, int) override { return 1; }
  platform::ViewRef viewForHeader(platform::TableView& table, int section) override;
  platform::ViewRef viewForFooter(platform::TableView& table, int section) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

  platform::Json promotions = platform::Json::array();
  const std::shared_ptr<platform::Label>& successLabel() const { return _successLabel; }
  const std::shared_ptr<platform::Label>& successTitleLabel() const { return _successTitleLabel; }
  const std::shared_ptr<platform::Label>& tempPayInfoLabel() const { return _tempPayInfoLabel; }
  const std::shared_ptr<platform::ActivityIndicator>& indicator() const { return _indicator; }
  const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }
  const std::shared_ptr<QVNavigationBar>& navigationBar() const { return _navigationBar; }

 private:
  double makePaySuccessInfo();
  double makeOldPaySuccessInfo();
  double addTemporaryPay(double y);
  void makeLuckView();
  void removeSpinner();
  std::shared_ptr<platform::View> separatorLine(double y) const;

  std::shared_ptr<platform::Label> _tempPayInfoLabel;
  platform::ViewRef tempPayBox_;
  platform::ViewRef _successInfoView;
  std::shared_ptr<platform::Label> _successTitleLabel;
  std::shared_ptr<platform::Label> _successLabel;
  std::shared_ptr<platform::ActivityIndicator> _indicator;
  std::shared_ptr<platform::Label> _waitLabel;
  std::shared_ptr<platform::TableView> _tableView;
};
