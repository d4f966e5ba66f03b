/*
 * Demangles a type's name through the C++ ABI, falling back on the raw name if that fails, and
 * strips the enclosing namespaces.
 */
#include "platform/base/TypeName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace lanefall::platform {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Drop namespaces, but not the ones inside template arguments.
    std::size_t cut = 0;
    // For "a::Box<b::Item>" only the first "::" counts, leaving "Box<b::Item>".
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') cut = i + 2;
    }
    return name.substr(cut);
}

}  // namespace lanefall::platform
