#include "dialogue/line_reader.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dialogue/answer_parse.h"
#include "dialogue/interrupt.h"

namespace tamrel {

fd_source::~fd_source() {
    if (owns) ::close(fd);
}

bool fd_source::is_file(const std::string& name) const {
    struct stat mine {}, named {};
    return ::fstat(fd, &mine) == 0 && ::stat(name.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

byte_source::outcome fd_source::read(char* into, std::size_t capacity) {
    if (!stash.empty()) {
        const std::size_t count = std::min(capacity, stash.size());
        std::copy_n(stash.data(), count, into);
        stash.erase(0, count);
        return {status::data, count};
    }
    // Wait with SIGINT unblocked, atomically: a request raised since the
    // reader last looked cuts this wait short instead of waiting for a line.
    // Any other outcome (ready, hung up, not pollable) is left to read(2).
    if (!wait_letting_interrupt_through(fd, POLLIN)) return {status::interrupted, 0};
    const ssize_t got = ::read(fd, into, capacity);
    if (got > 0) return {status::data, static_cast<std::size_t>(got)};
    if (got == 0) return {status::end, 0};
    // Plain read(2) tells an interrupted wait apart from the end of input, which
    // buffered streams do not.
    return {errno == EINTR ? status::interrupted : status::failed, 0};
}

namespace {

constexpr int end_of_input = -1;
constexpr int interrupted = -2;
constexpr unsigned char ctrl_z = 26;

int fill(line_reader& r) {
    if (r.ended) return end_of_input;
    if (r.before_wait) r.before_wait();
    const byte_source::outcome got = r.source.read(r.buffer.data(), r.buffer.size());
    switch (got.what) {
        case byte_source::status::data:
            r.next = 0;
            r.filled = got.count;
            return 0;
        case byte_source::status::interrupted:
            if (r.at_interrupt_point) r.at_interrupt_point();
            return interrupted;
        case byte_source::status::failed:
            r.failed = true;
            break;
        case byte_source::status::end:
            break;
    }
    r.ended = true;
    return end_of_input;
}

// The next raw byte, or end_of_input / interrupted; consumed only when asked.
int raw_byte(line_reader& r, bool consume) {
    if (r.next == r.filled) {
        if (const int s = fill(r); s < 0) return s;
    }
    const auto b = static_cast<unsigned char>(r.buffer[r.next]);
    if (b == ctrl_z) {  // ends the input for good, as a text-mode file does
        r.ended = true;
        return end_of_input;
    }
    if (consume) ++r.next;
    return b;
}

// The next character in text mode: CR LF reads as LF.
int next_char(line_reader& r) {
    const int b = raw_byte(r, true);
    if (b != '\r') return b;
    const int after = raw_byte(r, false);
    if (after == '\n') {
        ++r.next;
        return '\n';
    }
    return after == interrupted ? interrupted : b;
}

}  // namespace

bool read_bounded(line_reader& reader, std::string& line) {
    if (reader.at_interrupt_point) reader.at_interrupt_point();
    line.clear();
    while (line.size() < bounded_read_limit) {
        const int ch = next_char(reader);
        if (ch == interrupted) {  // what was typed before the interrupt is gone
            if (!reader.keeps_part_line) line.clear();
            continue;
        }
        if (ch == end_of_input) break;
        line.push_back(static_cast<char>(ch));
        if (ch == '\n') break;
    }
    return !line.empty();
}

bool read_whole_line(line_reader& reader, std::string& line) {
    if (reader.at_interrupt_point) reader.at_interrupt_point();
    line.clear();
    bool any = false;        // a character (or the line feed) was read
    bool after_nul = false;  // the answer text has ended
    std::size_t after_first = 0;
    for (;;) {
        const int ch = next_char(reader);
        if (ch == interrupted) {
            if (!reader.keeps_part_line) {
                line.clear();
                any = after_nul = false;
                after_first = 0;
            }
            continue;
        }
        if (ch == end_of_input) break;
        any = true;
        if (ch == '\n') break;
        if (after_nul) continue;
        if (ch == 0) {
            after_nul = true;
            continue;
        }
        if (line.empty()) {
            line.push_back(static_cast<char>(ch));
            continue;
        }
        // Leading white space after a blank first character changes no answer.
        if (after_first == 0 && is_white_space(line[0]) && is_white_space(static_cast<char>(ch))) continue;
        if (after_first < whole_line_keep) {
            line.push_back(static_cast<char>(ch));
            ++after_first;
        }
    }
    return any;
}

bool probe_readable(line_reader& reader) {
    if (reader.next == reader.filled) raw_byte(reader, false);
    return !reader.failed;
}

}  // namespace tamrel
