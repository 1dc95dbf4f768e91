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
//   followed: its target is what gets replaced, or made when it is missing.
// - An existing regular file must be one that this user may write (as with the
//   shell's >), and not one that a running dialogue holds (its lock is taken
//   until the file has been replaced: "... is in use by another Tamrel run").
// - A regular file with more than one link is written in place, so that every
//   name keeps seeing it, after the room for the whole text has been taken:
//   a full disk leaves the old text whole.
// - Anything else that exists (a device such as /dev/stdout, a FIFO) is written
//   directly and never replaced; a FIFO with no reader is an error, not a wait.
// A signal that ends the program while the temporary file exists (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE, a user's or a timer's) removes it first, unless
// the caller had set that signal to be ignored or handled. False when the file
// could not be written, with error set to what failed and the system's reason
// ("cannot write out.svg: No space left on device").
bool write_output_file(const std::string& path, std::string_view text, std::string& error);

// The last part of a path, after its last slash: "lot7.csv" of "data/lot7.csv".
std::string base_name(const std::string& path);

// Whether the two names are one file (the same device and inode); false when
// either does not exist.
bool same_file(const std::string& a, const std::string& b);

}  // namespace tamrel::results
