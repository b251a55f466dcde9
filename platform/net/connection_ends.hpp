#pragma once
// How many URL connections have ended so far, however they ended (answered, failed, timed
// out or cancelled). Main thread. A harness tells by it that a turn of the run loop ended
// a request, where the running count alone misses a request that ends as the next starts.
#include <cstddef>

namespace platform::net {

std::size_t endedConnectionCount();

}  // namespace platform::net
