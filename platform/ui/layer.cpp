/*
 * Keeps a layer tree and a layer's recorded animations. A parent owns its sublayers through
 * shared_ptr and each child points back weakly, so inserting a layer first detaches it from any
 * previous parent and a layer sits under at most one parent. Animations are key and animation
 * pairs in the order added, with at most one per key.
 */
#include "platform/ui/layer.hpp"

#include <algorithm>

#include "platform/foundation/class_name.hpp"

namespace platform {

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
  // A null layer or the layer itself is ignored.
  if (!layer || layer.get() == this) return;
  // The caller's reference may be an element of the old parent's sublayers, which
  // removeFromSuperlayer erases; the copy keeps the layer alive through that.
  auto keep = layer;
  layer->removeFromSuperlayer();
  // An index past the end appends.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
  layer->superlayer_ = weak_from_this();
}

void Layer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  auto keep = shared_from_this();  // the superlayer may hold the last reference
  if (!parent) return;
  // Matched by pointer, so every entry for this layer goes.
  std::erase_if(parent->sublayers_, [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
  superlayer_.reset();
}

void Layer::addAnimation(const BasicAnimation& animation, const std::string& key) {
  // The replacement goes to the end of the key order, not to the old one's place.
  removeAnimationForKey(key);
  animations_.emplace_back(key, animation);
}

const BasicAnimation* Layer::animationForKey(const std::string& key) const {
  for (auto& [k, a] : animations_) {
    // The pointer points into animations_ and stays valid only until the next add or remove.
    if (k == key) return &a;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (auto& [k, a] : animations_) keys.push_back(k);
  return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
  std::erase_if(animations_, [&](const auto& entry) { return entry.first == key; });
}

// typeid of *this gives the dynamic type, so subclasses such as GradientLayer report their own
// name.
std::string Layer::typeName() const { return className(typeid(*this)); }

}  // namespace platform
