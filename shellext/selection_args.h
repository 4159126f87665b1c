// Turning what a file manager passes on the command line into selected paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qh::shellext {

// The absolute local path that an argument names: a path (relative ones are taken
// from `cwd`) or a file:// address of this machine. Nothing for other addresses
// and for text that cannot be a path (an encoded NUL).
std::optional<std::string> SelectedPath(std::string_view arg, const std::string& cwd);

}  // namespace qh::shellext
