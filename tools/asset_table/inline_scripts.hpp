#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace qv::tools {

// The text of every inline script element of an HTML page with non-empty content, in
// document order, exactly as the browser's parser hands it to the policy check: the
// page decoded as UTF-8 (ill-formed bytes replaced), line breaks normalised to "\n",
// NUL replaced, the script's end found by the parser's own rules (comments, escaped
// "<!--" sections, other raw-text elements). Scripts with a src attribute are not
// inline. A script inside SVG or MathML is refused, since the parser reads those
// differently and a wrong hash would silently block it.
Result<std::vector<std::string>> inline_scripts(std::string_view html);

}  // namespace qv::tools
