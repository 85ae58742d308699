#include "context/identity.hpp"

namespace qv::context {

std::string_view version() { return "4.1.0"; }

}  // namespace qv::context
