#pragma once
// The HTML named character references that guides use without declaring them ("&nbsp;",
// "&eacute;", "&hellip;", ...): the Latin-1 set and the common punctuation of HTML 4.

#include <optional>
#include <string_view>

namespace brevlin {

// The character a name stands for ("nbsp" -> U+00A0), or none for a name outside the set.
std::optional<char32_t> htmlEntityCharacter(std::string_view name);

}  // namespace brevlin
