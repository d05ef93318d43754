#pragma once
// Parsing the JSON bodies of IPTV sources with simdjson's DOM.
//
// simdjson refuses a whole document for one string that holds a raw control character (panels
// that build their JSON by hand put raw tabs and line breaks in plots) or the escape of a lone
// surrogate ("\ud800", or a pair in the wrong order). One such name would cost the whole list it
// stands in, so a refused document is mended and parsed once more: a raw control character inside
// a string is escaped, which keeps it in the string as it was sent, and an escaped lone surrogate
// becomes "\ufffd", the replacement character. Nothing else is mended; a document that is still
// refused keeps the error of the first parse. Documents simdjson takes are never scanned again.

#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace brevlin {

// The text with its strings mended as above; none when no string needed it.
std::optional<std::string> mendJsonStrings(std::string_view text);

// Parses `text` into the parser's document (which `out` then points into; the text need not
// outlive the call), mending it when simdjson refuses it. REQUIRES: when `padded`,
// simdjson::SIMDJSON_PADDING readable bytes follow the text.
simdjson::error_code parseSourceJson(simdjson::dom::parser &parser, std::string_view text, bool padded,
                                     simdjson::dom::element &out);

}  // namespace brevlin
