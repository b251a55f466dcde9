#pragma once
// Work that must run before every test case (resetting process-wide state of the
// platform stand-in and the kit). Register from a static initialiser:
//   static const bool registered = qvtest::addBeforeEachTest([] { ... });
#include <functional>

namespace qvtest {
bool addBeforeEachTest(std::function<void()> hook);
}
