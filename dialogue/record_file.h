// The primary output file on disk: records that are whole or absent.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace tamrel {

// What creating a result file gave.
struct output_attempt {
    std::unique_ptr<std::ostream> file;  // null when it could not be created
    bool in_use = false;                 // another run holds it
};

// Creates (or empties) the named file for the dialogue's records:
// - opening never waits: a FIFO with no reader cannot be created;
// - an exclusive lock is taken before the file is emptied, so that a second run
//   on the same file is refused instead of tearing the first one's records;
// - each flush writes what was added since the last one in full or, when the
//   disk is full or the reader gone, cuts the file back to the last whole
//   flush and makes the stream fail; nothing is written after that.
// - a write that has to wait (a FIFO whose reader is slow) waits with SIGINT let
//   through, and runs at_interrupt when a request cuts the wait short.
// The reason of a failure goes to standard error as "tamrel: what: why".
output_attempt create_record_file(const std::string& name, std::function<void()> at_interrupt = nullptr);

}  // namespace tamrel
