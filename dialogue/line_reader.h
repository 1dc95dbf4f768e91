// The one place where Tamrel waits for input: line reads from the keyboard or a
// batch file, in text mode.
//
// Text mode: a carriage return directly before a line feed is dropped before the
// line is taken; a Ctrl-Z byte (26) ends the input, nothing after it is read; a
// last line without a line feed is still a line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tamrel {

// Where a line reader's bytes come from: a file descriptor, or a test's text.
struct byte_source {
    enum class status { data, end, interrupted, failed };
    struct outcome {
        status what;
        std::size_t count;  // bytes placed, for status::data
    };
    virtual ~byte_source() = default;
    // Places up to capacity bytes (at least one for status::data).
    virtual outcome read(char* into, std::size_t capacity) = 0;
    // Whether name is this very file (the same device and inode).
    virtual bool is_file(const std::string& name) const = 0;
};

// read(2) on a file descriptor; an interrupted wait is reported as such, not as
// end of input. The wait is a ppoll that lets SIGINT through, so a request that
// is blocked elsewhere is taken here and only here. Owns (closes) the descriptor
// only when told to.
struct fd_source final : byte_source {
    explicit fd_source(int fd, bool owns = false) : fd(fd), owns(owns) {}
    ~fd_source() override;
    fd_source(const fd_source&) = delete;
    fd_source& operator=(const fd_source&) = delete;
    outcome read(char* into, std::size_t capacity) override;
    bool is_file(const std::string& name) const override;

    int fd;
    bool owns;
    std::string stash;  // bytes read ahead at opening, given out first
};

struct line_reader {
    explicit line_reader(byte_source& source, std::size_t buffer_size = 1 << 16)
        : source(source), buffer(buffer_size) {}

    byte_source& source;
    // Runs just before the reader waits on its source: the console flushes its
    // prompt here, so every prompt is visible before the program waits.
    std::function<void()> before_wait;
    // Runs at the start of every line read and whenever a wait was cut short by
    // a signal: the interrupt question is asked from here. After a cut-short wait
    // the line read so far is dropped and the read starts on a whole new line.
    std::function<void()> at_interrupt_point;

    // After a cut-short wait the keyboard's part line is dropped (the user
    // starts it anew); a file's bytes are kept, since nobody types them again.
    bool keeps_part_line = false;

    std::vector<char> buffer;
    std::size_t next = 0;    // first unread byte in buffer
    std::size_t filled = 0;  // bytes in buffer
    bool ended = false;      // end of input, Ctrl-Z or a failed read: nothing more comes
    bool failed = false;     // the source reported an error (a directory, an I/O error)
};

// A bounded read: at most 79 characters of a line, its line feed included; the
// rest of a longer line is what the next read gets. False when no character was
// left to read.
constexpr std::size_t bounded_read_limit = 79;
bool read_bounded(line_reader& reader, std::string& line);

// A whole-line read: the line up to its end, without its line feed. False when no
// line was left to read. Memory stays constant for lines of any length: only the
// start of the line can matter to an answer (its first character, or its first
// word), so the line is kept as its first character, with further leading white
// space skipped, and at most whole_line_keep characters after that; nothing
// after a NUL byte, which ends the answer text anyway.
constexpr std::size_t whole_line_keep = 255;
bool read_whole_line(line_reader& reader, std::string& line);

// Tries the source once, so that a source that opens but cannot be read (a
// directory, say) is known before the first answer is wanted. True unless that
// first read failed.
bool probe_readable(line_reader& reader);

}  // namespace tamrel
