// Validators for conditional GETs: entity tags and the header lists that carry them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace domivo::rpc {

// A strong entity tag for bytes: the quoted hexadecimal BLAKE2b hash (16 bytes) of them.
std::string entityTag(std::string_view bytes);

// The comma-separated elements of a header value, trimmed, empty ones left out.
std::vector<std::string_view> headerItems(std::string_view value);

// Whether an If-None-Match value ("*", or tags separated by commas, weak ones marked W/) names tag.
bool ifNoneMatchNames(std::string_view ifNoneMatch, std::string_view tag);

}  // namespace domivo::rpc
