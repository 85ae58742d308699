#include "commands/app_info.hpp"

#include "context/identity.hpp"

namespace qv::commands {

std::string app_version() { return std::string(context::version()); }

}  // namespace qv::commands
