#pragma once
// The clipboard formats in which Linux file managers offer copied files.

#include <string>
#include <string_view>
#include <vector>

namespace vexlo::system {

// Local paths of the file:// URIs in a "text/uri-list" body (RFC 2483:
// one URI per line, "#" starts a comment). URIs of other schemes or of other
// hosts are skipped; percent escapes are decoded.
std::vector<std::string> pathsFromUriList(std::string_view body);

// The same for "x-special/gnome-copied-files": a first line "copy" or "cut",
// then one URI per line.
std::vector<std::string> pathsFromGnomeCopiedFiles(std::string_view body);

}  // namespace vexlo::system
