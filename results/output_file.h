// Writing a whole output file (a picture, a result file) the way Unix tools do:
// complete or not at all, and without harm to what the name stands for.
#pragma once

#include <string>
#include <string_view>

namespace tamrel::results {

// Writes text as the whole content of the file named path.
// - A new name, or an existing regular file with one link: the text goes to a
//   temporary file beside it, which then replaces it at once (rename), keeping
//   the old file's mode; a reader never sees half a file. A symbolic link is
//   followed: its target is what gets replaced.
// - A regular file with more than one link is written in place, so that every
//   name keeps seeing it.
// - Anything else that exists (a device such as /dev/stdout, a FIFO) is written
//   directly and never replaced; a FIFO with no reader is an error, not a wait.
// A SIGINT or SIGTERM while the temporary file exists removes it before the
// program ends. False when the file could not be written, with error set to
// what failed and the system's reason ("cannot write out.svg: No space left on
// device").
bool write_output_file(const std::string& path, std::string_view text, std::string& error);

// Whether the two names are one file (the same device and inode); false when
// either does not exist.
bool same_file(const std::string& a, const std::string& b);

}  // namespace tamrel::results
