#pragma once
// The name of an object's class as the platform gives it (NSStringFromClass): the class's
// own name, without its namespaces, read from the type the object really has. A subclass
// therefore never reports its parent's name for want of saying its own.
#include <string>
#include <typeinfo>

namespace platform {

// "Button" for platform::Button, "OrderScreen" for a class in an anonymous namespace.
std::string className(const std::type_info& type);

}  // namespace platform
