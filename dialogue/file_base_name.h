#pragma once

#include <string>
#include <string_view>

namespace tamrel {

// The name the run falls back to for both of its files.
inline constexpr std::string_view default_base_name = "tamrel";

// A file name cut to its base name in the 8.3 manner: before its first '.' or
// ' ', and to at most 8 characters; an empty result is "tamrel". A directory part
// counts like any other characters ('data/lot7' gives 'data/lot').
std::string file_base_name(std::string_view name);

}  // namespace tamrel
