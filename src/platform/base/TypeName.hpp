#pragma once

#include <string>
#include <typeinfo>

namespace lanefall::platform {

// The class name as written in the source, without namespaces ("GameTypeEvent").
std::string TypeName(const std::type_info& type);

template <typename T>
std::string TypeName() {
    return TypeName(typeid(T));
}

}  // namespace lanefall::platform
