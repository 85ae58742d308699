/*
 * Returns the version compiled in from the generated configuration.
 */
#include "context/identity.hpp"

namespace qv::context {

std::string_view version() { return generated::kVersion; }

}  // namespace qv::context
