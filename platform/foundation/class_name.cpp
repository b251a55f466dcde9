/*
 * Turns runtime type information into the bare class name by demangling it and cutting at the last
 * namespace separator.
 */
#include "platform/foundation/class_name.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {

std::string className(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  // Falls back to the mangled name if demangling fails.
  const std::string full = status == 0 && demangled ? demangled.get() : type.name();
  // The last "::" outside template arguments starts the class's own name.
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < full.size(); ++i) {
    if (full[i] == '<') ++depth;
    if (full[i] == '>') --depth;
    // Separators inside angle brackets are skipped, so "a::B<c::D>" gives "B<c::D>".
    if (depth == 0 && full[i] == ':' && full[i + 1] == ':') start = i + 2;
  }
  return full.substr(start);
}

}  // namespace platform
