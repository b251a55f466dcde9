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

  bool isExpanded() const { return _expand; }
  bool animationDidStop() const { return _animationDidStop; }
  bool isTouchable() const { return _touchable; }
  double keyValueHeight() const { return _keyValueHeight; }
  double orderViewHeight() const { return _orderViewHeight; }
  double visibleHeight() const { return _visibleHeiht; }
  double arrowOriginYOffset() const { return _arrowOriginYOffset; }
  std::shared_ptr<platform::ImageView> arrowView() const { return _arrowView; }
  std::shared_ptr<QVOrderView> orderView() const { return _orderView; }
  std::shared_ptr<QVLineView> bottomLine() const { return _bottomLine; }
  std::shared_ptr<QVLineView> topLine() const { return topLine_; }

 private:
  void build(std::weak_ptr<QVPullListViewDelegate> delegate, int style);

  double _keyValueHeight = 0;
  double _orderViewHeight = 0;
  bool _hidden = false;
  bool _expand = false;
  bool _animationDidStop = true;
  bool _touchable = true;
  platform::Size _arrowSize;
  double _viewHeight = 0;
  std::shared_ptr<platform::ImageView> _arrowView;
  std::weak_ptr<QVPullListViewDelegate> _delegate;
  std::shared_ptr<QVOrderView> _orderView;
  double _arrowOriginYOffset = 0;
  std::shared_ptr<QVLineView> _bottomLine;
  std::shared_ptr<QVLineView> topLine_;
  double _visibleHeiht = 0;
};
