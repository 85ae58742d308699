#pragma once

// The UTF-8 checks live in the context layer; the commands use them under their own names.
#include "context/utf8.hpp"

namespace qv::commands {

using context::append_utf8;
using context::is_valid_utf8;
using context::lossy_utf8;

}  // namespace qv::commands
