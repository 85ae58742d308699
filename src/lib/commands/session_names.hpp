#pragma once
// The rule for the names the page gives session files, and how a refused name is shown.

#include <string>
#include <string_view>

namespace qv::commands {

// A session file's name: 6 to 120 bytes of ASCII letters, digits, "-", "." and "_", not
// beginning with ".", ending in ".json" (lower case), without "..". Such a name can
// only land directly in the sessions folder.
bool is_valid_session_name(std::string_view name);

// The name between double quotes, with \" \\ \t \n \r \0 escaped and \u{x} for other
// control characters, combining marks and characters that do not print.
std::string quoted_name(std::string_view name);

// "Nom de fichier refusé : " and the quoted name.
std::string session_name_refusal(std::string_view name);

}  // namespace qv::commands
