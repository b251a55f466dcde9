#pragma once
// The order panel at the top of the payment screens: a white strip of the order (or,
// after payment, the payment result) as label-value rows, with the risk notice under
// them when the server sent one.
//
// Styles: 0 (order screen) starts closed to the first rows; 1 (card input, activation,
// account-pay and confirmation screens) starts closed to a fixed 21-pt strip; both open
// and close on a tap, turning the arrow. 2 (result screen) is open and fixed, without an
// arrow and without touches.
//
// While it opens or closes (0.25 s) it tells its delegate, inside the same animation, by
// how much its height changes, so the screen can move what lies below in step. Taps
// during the animation are ignored. An animation cut short still leaves the panel in the
// state its frame shows and taking taps again.
#include <memory>

#include "platform/foundation/device.hpp"
#include "platform/ui/image_view.hpp"

class QVLineView;
class QVOrderView;

class QVPullListViewDelegate {
 public:
  virtual ~QVPullListViewDelegate() = default;
  // The new height minus the old; positive when opening.
  virtual void pullListAnimationDidStart(double change) = 0;
};

class QVPullListView : public platform::View {
 public:
  // x, y and width of the frame are used; the panel computes its height.
  static std::shared_ptr<QVPullListView> initWithFrame(const platform::Rect& frame, std::weak_ptr<QVPullListViewDelegate> delegate, int style);
  explicit QVPullListView(const platform::Rect& frame) : View(frame) {}

  void touchesEnded(const platform::Touch& touch) override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  void addOrderInfo();
  void addBtnArrow();
  void addLines();
  // The width of image 20001 at its real size.
  static double arrowWidth();
  void changeViewFrame(const platform::Rect& frame);
  void animationWithDlegate(const platform::Rect& frame);

  bool isExpanded() const { return expand_; }
  bool animationDidStop() const { return animationDidStop_; }
  bool isTouchable() const { return touchable_; }
  double keyValueHeight() const { return keyValueHeight_; }
  double orderViewHeight() const { return orderViewHeight_; }
  double visibleHeight() const { return visibleHeiht_; }
  double arrowOriginYOffset() const { return arrowOriginYOffset_; }
  std::shared_ptr<platform::ImageView> arrowView() const { return arrowView_; }
  std::shared_ptr<QVOrderView> orderView() const { return orderView_; }
  std::shared_ptr<QVLineView> bottomLine() const { return bottomLine_; }
  std::shared_ptr<QVLineView> topLine() const { return topLine_; }
  std::string typeName() const override { return "QVPullListView"; }

 private:
  void build(std::weak_ptr<QVPullListViewDelegate> delegate, int style);

  double keyValueHeight_ = 0;
  double orderViewHeight_ = 0;
  bool hidden_ = false;
  bool expand_ = false;
  bool animationDidStop_ = true;
  bool touchable_ = true;
  platform::Size arrowSize_;
  double viewHeight_ = 0;
  std::shared_ptr<platform::ImageView> arrowView_;
  std::weak_ptr<QVPullListViewDelegate> delegate_;
  std::shared_ptr<QVOrderView> orderView_;
  double arrowOriginYOffset_ = 0;
  std::shared_ptr<QVLineView> bottomLine_;
  std::shared_ptr<QVLineView> topLine_;
  double visibleHeiht_ = 0;
};
