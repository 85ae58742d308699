/*
 * Pulls out the text of each inline script of an HTML page so the builder can hash it.
 * inline_scripts decodes the page, normalises its line breaks, then jumps from one '<' to the
 * next. Comments, end tags and declarations are skipped whole. Start tags go through
 * read_start_tag. For a script, script_end finds where its content stops by following the escape
 * states of script data. Raw-text elements are skipped with end_tag, so markup inside them is
 * never read as a script. foreign_depth counts the open svg and math elements, and a script inside
 * one fails the whole page.
 */
#include "asset_table/inline_scripts.hpp"

#include <array>
#include <cstddef>

#include "context/utf8.hpp"

namespace qv::tools {
namespace {

// The input stream the tokenizer sees: CR LF and lone CR become LF.
std::string normalise_newlines(std::string_view text) {
  // "a\r\nb" and "a\rb" both become "a\nb": the LF after a CR is consumed with it.
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') {
      result += '\n';
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
    } else {
      result += text[at];
    }
  }
  return result;
}

// Only ASCII letters are lowered; other bytes stay as they are, so they never match a lowercase
// name.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// '\r' is absent because normalise_newlines has already removed every CR.
bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }

// Whether `name` (case-insensitive) starts at `at` and ends at a tag-name delimiter.
bool tag_name_at(std::string_view text, std::size_t at, std::string_view name) {
  // `name` must be lowercase, since only the text side is lowered.
  if (at + name.size() > text.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower(text[at + i]) != name[i]) return false;
  }
  // A name running to the end of the text counts as a match.
  if (at + name.size() == text.size()) return true;
  const char after = text[at + name.size()];
  return is_space(after) || after == '/' || after == '>';
}

// Where a "</name" end tag starts, from `at`, or the end of the text.
std::size_t end_tag(std::string_view text, std::size_t at, std::string_view name) {
  while ((at = text.find("</", at)) != std::string_view::npos) {
    // The delimiter check keeps "</scripts" from ending a script.
    if (tag_name_at(text, at + 2, name)) return at;
    at += 2;
  }
  return text.size();
}

// Where a script element's content ends: the start of its end tag, following the
// tokenizer's script-data states, including "<!--" escapes and "<script" inside them.
std::size_t script_end(std::string_view text, std::size_t at) {
  enum class State { data, escaped, double_escaped };
  State state = State::data;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    switch (state) {
      case State::data:
        if (rest.starts_with("</") && tag_name_at(text, at + 2, "script")) return at;
        if (rest.starts_with("<!--")) {
          state = State::escaped;
          at += 4;
          // "<!-->" and "<!--->" close the escape at once.
          if (text.substr(at).starts_with(">")) {
            state = State::data;
            at += 1;
          } else if (text.substr(at).starts_with("->")) {
            state = State::data;
            at += 2;
          }
          continue;
        }
        break;
      case State::escaped:
        if (rest.starts_with("-->")) {
          state = State::data;
          at += 3;
          continue;
        }
        if (rest.starts_with("</") && tag_name_at(text, at + 2, "script")) return at;
        if (rest.starts_with("<") && tag_name_at(text, at + 1, "script")) {
          state = State::double_escaped;
          // Skips "<script" (7 characters). In "<!--<script></script>-->" the inner "</script"
          // only returns to escaped, and "-->" returns to data, so neither ends the element.
          at += 7;
          continue;
        }
        break;
      case State::double_escaped:
        if (rest.starts_with("-->")) {
          state = State::data;
          at += 3;
          continue;
        }
        if (rest.starts_with("</") && tag_name_at(text, at + 2, "script")) {
          state = State::escaped;
          // Skips "</script" (8 characters).
          at += 8;
          continue;
        }
        break;
    }
    ++at;
  }
  // A script with no end tag runs to the end of the page.
  return text.size();
}

struct StartTag {
  std::string name;
  bool has_src = false;
  std::size_t end = 0;  // just after ">"
};

// Reads a start tag whose name begins at `at` (after "<"), attributes included.
StartTag read_start_tag(std::string_view text, std::size_t at) {
  StartTag tag;
  while (at < text.size() && !is_space(text[at]) && text[at] != '/' && text[at] != '>') tag.name += lower(text[at++]);
  while (at < text.size()) {
    const char c = text[at];
    if (c == '>') {
      tag.end = at + 1;
      return tag;
    }
    if (is_space(c) || c == '/') {
      ++at;
      continue;
    }
    std::string attribute;
    // The first character may be "="; the name then runs to a delimiter.
    attribute += lower(text[at++]);
    while (at < text.size() && !is_space(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=')
      attribute += lower(text[at++]);
    // Any attribute named src counts, whatever its value, even an empty one.
    if (attribute == "src") tag.has_src = true;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at < text.size() && text[at] == '=') {
      ++at;
      while (at < text.size() && is_space(text[at])) ++at;
      if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        // A quoted value runs to the matching quote; if that quote never comes, the value runs to
        // the end of the text.
        const std::size_t close = text.find(text[at], at + 1);
        at = close == std::string_view::npos ? text.size() : close + 1;
      } else {
        while (at < text.size() && !is_space(text[at]) && text[at] != '>') ++at;
      }
    }
  }
  // A tag with no '>' runs to the end of the text.
  tag.end = text.size();
  return tag;
}

// Where a comment that starts at `at` ("<!--") ends.
std::size_t comment_end(std::string_view text, std::size_t at) {
  const std::size_t body = at + 4;
  if (text.substr(body).starts_with(">")) return body + 1;
  if (text.substr(body).starts_with("->")) return body + 2;
  std::size_t end = text.size();
  // The comment ends at whichever of "-->" or "--!>" comes first; if neither appears, it runs to
  // the end.
  for (std::string_view closer : {"-->", "--!>"}) {
    const std::size_t found = text.find(closer, body);
    if (found != std::string_view::npos && found + closer.size() < end) end = found + closer.size();
  }
  return end;
}

// These elements' content is skipped as text, so "<script" inside a textarea or title is not taken
// as a script.
constexpr std::array<std::string_view, 9> kRawTextElements = {"style",    "xmp",   "iframe", "noembed", "noframes",
                                                              "noscript", "title", "textarea", "plaintext"};

std::string script_text(std::string_view content) {
  std::string text;
  text.reserve(content.size());
  for (char c : content) {
    if (c == '\0') {
      // A NUL becomes the UTF-8 bytes of U+FFFD.
      text += "\xEF\xBF\xBD";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

Result<std::vector<std::string>> inline_scripts(std::string_view html) {
  const std::string page = normalise_newlines(context::lossy_utf8(html));
  const std::string_view text = page;
  std::vector<std::string> scripts;
  int foreign_depth = 0;  // open svg / math elements
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at = comment_end(text, at);
    } else if (rest.starts_with("</")) {
      // The count stays at zero or above, so a stray "</svg>" cannot make later svg elements look
      // closed.
      if (tag_name_at(text, at + 2, "svg") || tag_name_at(text, at + 2, "math")) {
        if (foreign_depth > 0) --foreign_depth;
      }
      const std::size_t close = text.find('>', at);
      at = close == std::string_view::npos ? text.size() : close + 1;
    } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
      const std::size_t close = text.find('>', at);
      at = close == std::string_view::npos ? text.size() : close + 1;
    } else if (rest.size() > 1 && is_alpha(rest[1])) {
      const StartTag tag = read_start_tag(text, at + 1);
      // A '/' just before '>' marks the tag as self-closing, so "<svg/>" opens no foreign content.
      const bool self_closing = tag.end >= 2 && text[tag.end - 2] == '/';
      at = tag.end;
      if ((tag.name == "svg" || tag.name == "math") && !self_closing) {
        ++foreign_depth;
      } else if (tag.name == "script") {
        if (foreign_depth > 0) return failure("script dans un élément SVG ou MathML : empreinte non calculable");
        const std::size_t end = script_end(text, at);
        // A src script or one with empty content yields nothing, but its content is still skipped.
        if (!tag.has_src && end > at) scripts.push_back(script_text(text.substr(at, end - at)));
        at = end;
      } else if (foreign_depth == 0) {
        for (std::string_view raw : kRawTextElements) {
          if (tag.name != raw) continue;
          // plaintext has no end, so the rest of the page is skipped. For the others, `at` lands
          // on "</name", and the next turn of the loop reads it as an end tag.
          at = raw == "plaintext" ? text.size() : end_tag(text, at, raw);
          break;
        }
      }
    } else {
      ++at;
    }
  }
  return scripts;
}

}  // namespace qv::tools
