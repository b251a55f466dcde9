#pragma once
// How many URL connections have ended so far, however they ended (answered, failed, timed
// out or cancelled). Main thread. A harness tells by it that a turn of the run loop ended
// a request, where the running count alone misses a request that ends as the next starts.
// It counts through the connection's end observer, which it takes for itself as the
// program starts: nothing else of the program may set one.
#include <cstddef>

namespace platform::net {

std::size_t endedConnectionCount();

}  // namespace platform::net
