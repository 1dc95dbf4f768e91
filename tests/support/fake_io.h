// Test doubles for the dialogue's seams: keyboard text, result files kept in
// memory, and streams that fail on demand.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "dialogue/dialogue.h"
#include "dialogue/interrupt.h"

namespace tamrel::testing {

// Called when a fake is destroyed with a scripted event (an interrupt, a failing
// write) that the run never reached: a test aimed at it tested nothing. The
// tests' main makes it a test failure; elsewhere it aborts.
extern std::function<void(const std::string& what)> on_unmet_script;

// Puts back what a test may have left in the process: no pending interrupt
// request, SIGINT at its default disposition, no signal blocked.
void reset_process_state();

// Bytes from a string, at most chunk of them per read. A read can be made to
// report an interrupted wait (once per listed offset) or an error.
struct text_source final : byte_source {
    explicit text_source(std::string text, std::size_t chunk = std::numeric_limits<std::size_t>::max())
        : text(std::move(text)), chunk(chunk) {}
    ~text_source() override;
    text_source(const text_source&) = delete;
    text_source& operator=(const text_source&) = delete;
    outcome read(char* into, std::size_t capacity) override;
    bool is_file(const std::string& other) const override { return !name.empty() && other == name; }

    std::string name;  // the file it stands for, if any
    std::string text;
    std::size_t chunk;
    std::size_t at = 0;
    std::set<std::size_t> interrupt_at;  // offsets at which one read is interrupted
    // What the interrupt was: by default the user's request, as the SIGINT
    // handler raises it; a test may make it some other signal (nothing).
    std::function<void()> on_interrupt = request_interrupt;
    bool fail = false;  // every read fails (a directory, say)
    std::size_t reads = 0;
};

// A streambuf that appends to a string and fails from its k-th write on
// (writes_allowed writes succeed). A limit that no write ever met is reported.
constexpr std::size_t no_write_limit = std::numeric_limits<std::size_t>::max();
struct recording_buffer final : std::streambuf {
    recording_buffer(std::string& into, std::size_t writes_allowed)
        : into(into), limited(writes_allowed != no_write_limit), writes_left(writes_allowed) {}
    ~recording_buffer() override;
    std::streamsize xsputn(const char* s, std::streamsize count) override;
    int_type overflow(int_type ch) override;

    std::string& into;
    bool limited;
    std::size_t writes_left;
    bool failed_a_write = false;
};

// The files a conversation sees.
struct fake_files {
    std::map<std::string, std::string> inputs;                  // batch files, by name
    std::optional<std::string> any_input;                       // when set, what every other name opens
    std::set<std::string> unreadable;                           // open, but every read fails
    std::set<std::string> uncreatable;                          // result names that cannot be created
    std::set<std::string> in_use;                               // result names another run holds
    std::map<std::string, std::size_t> write_limit;             // result names whose k-th write fails
    std::map<std::string, std::set<std::size_t>> interrupt_at;  // batch files: see text_source
    std::map<std::string, std::string> outputs;                 // what each result file holds
    std::vector<std::string> created;                           // names in the order they were created

    output_attempt create(const std::string& name);
    std::unique_ptr<byte_source> open(const std::string& name);
};

struct conversation {
    std::string transcript;
    int status;
    bool quit = false;  // ended at the interrupt question
    int arms = 0;       // times the interrupt handler was armed
    int ignores = 0;    // times it was set to ignore
};

struct keyboard_options {
    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    std::set<std::size_t> interrupt_at;  // see text_source
    bool arming_fails = false;
};

// Runs a whole dialogue in-process with the given keyboard text. The interrupt
// handler is not touched: arming and ignoring are counted, quitting ends the
// dialogue with status 1.
conversation converse(const std::string& keyboard, fake_files& files, const keyboard_options& options = {});

}  // namespace tamrel::testing
