#pragma once
// Keeps a view's constructor to its own factory. Views must be owned by a shared
// pointer before they can build their parts (targets and subviews refer back to them),
// so std::make_shared needs a public constructor; taking a key that only the class can
// make means no caller outside it gets an object that skipped the build.

template <class T>
class QVPasskey {
  friend T;
  QVPasskey() = default;
};
