#pragma once
// The order screen's block of other ways to pay: a heading, then one tappable row per
// channel (a title with an arrow). It asks its data source for the rows on its first
// layout pass only, sizes itself to them and tells the data source its final size, so the
// screen can lay out what lies below. To show other rows the owner makes a new view.
//
// The tag records the build: 100 when made, one more after every layout pass; the rows
// are built in the pass that finds 100.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/device.hpp"
#include "platform/ui/button.hpp"

class QVLableCell;
class QVPayChannelView;

class QVPayChannelViewDelegate {
 public:
  virtual ~QVPayChannelViewDelegate() = default;
  // The row of that index was tapped.
  virtual void didChoosedChannelAtIndex(std::int64_t /*index*/) {}
};

class QVPayChannelViewDataSource {
 public:
  virtual ~QVPayChannelViewDataSource() = default;
  // After the view has sized itself.
  virtual void didPayChannelViewFinishedLayout(QVPayChannelView& view) = 0;
  // The number of rows.
  virtual std::int64_t numberOfSectionsInPayChannelView() = 0;
  virtual std::string titleOfSectionsAtIndex(std::int64_t index) = 0;
};

class QVPayChannelView : public platform::View {
 public:
  static constexpr int kUnbuiltTag = 100;
  static std::shared_ptr<QVPayChannelView> initWithFrame(const platform::Rect& frame);
  explicit QVPayChannelView(const platform::Rect& frame) : View(frame) { setTag(kUnbuiltTag); }

  std::weak_ptr<QVPayChannelViewDelegate> delegate;
  // Set before the first layout; the view never clears it and does not keep it alive.
  std::weak_ptr<QVPayChannelViewDataSource> dataSource;

  void layoutSubviews() override;
  // Builds the content on the first layout pass only.
  void reloadPayChannels();
  // The heading at y; returns its height + 5.
  double addLabel(double y);
  // The rows from y; returns the y below them.
  double addChannels(double y);
  // A row's tap.
  void selectedAction(platform::Control& row);
  // After its owner has widened it for a turn: the heading, the rows and their lines
  // follow by the same offset (the rows stay the ones built).
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  double viewHeight() const { return _viewHeight; }
  std::shared_ptr<QVLableCell> title() const { return _title; }

 private:
  double _viewHeight = 0;
  std::shared_ptr<QVLableCell> _title;
};
