/*
 * Runs the dialogue in-process against scripted input and in-memory files, so that a test can
 * place a failure or an interrupt at an exact point. converse wires a text_source for the keyboard
 * and the maps of fake_files into dialogue_io, then returns the transcript with its counters.
 * Result streams append to strings owned by the fake_files, which must outlive them. Interrupt
 * offsets are used up as they fire, and the destructors report scripted events that never happened
 * through on_unmet_script.
 */
#include "support/fake_io.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tamrel::testing {

std::function<void(const std::string&)> on_unmet_script = [](const std::string& what) {
    std::fprintf(stderr, "unmet test script: %s\n", what.c_str());
    std::abort();
};

void reset_process_state() {
    take_interrupt_request();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

text_source::~text_source() {
    if (interrupt_at.empty()) return;
    std::string offsets;
    for (const std::size_t at : interrupt_at) offsets += " " + std::to_string(at);
    on_unmet_script("an interrupt scripted at offset" + offsets + " of a " + std::to_string(text.size()) +
                    "-byte input was never reached (" + std::to_string(at) + " bytes were read)");
}

byte_source::outcome text_source::read(char* into, std::size_t capacity) {
    ++reads;
    if (fail) return {status::failed, 0};
    // Erasing the offset makes the interrupt fire once, so a retry at the same place goes on.
    // Testing it before the end check lets an offset equal to the text's size fire too. With 10
    // bytes, chunk 8 and an interrupt at 3, the reads give 3 bytes, interrupted, 7 bytes, then
    // end.
    if (interrupt_at.erase(at) > 0) {
        if (on_interrupt) on_interrupt();
        return {status::interrupted, 0};
    }
    if (at == text.size()) return {status::end, 0};
    std::size_t count = std::min({capacity, chunk, text.size() - at});
    // A read never runs past an offset where the next one is to be interrupted.
    if (const auto next = interrupt_at.upper_bound(at); next != interrupt_at.end()) count = std::min(count, *next - at);
    std::copy_n(text.data() + at, count, into);
    at += count;
    return {status::data, count};
}

recording_buffer::~recording_buffer() {
    if (limited && !failed_a_write) {
        on_unmet_script("a write scripted to fail was never made (" + std::to_string(writes_left) +
                        " more writes would have succeeded)");
    }
}

// The limit counts calls, not bytes, and a refused write appends nothing. With writes_allowed at
// 2, the third call returns 0, and so does each later one.
std::streamsize recording_buffer::xsputn(const char* s, std::streamsize count) {
    if (limited) {
        if (writes_left == 0) {
            failed_a_write = true;
            return 0;
        }
        --writes_left;
    }
    into.append(s, static_cast<std::size_t>(count));
    return count;
}

// No put area is set, so single characters arrive here and each uses up one write. An eof argument
// carries no character, so success is reported without writing.
recording_buffer::int_type recording_buffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

namespace {

// An ostream that owns its buffer.
struct recording_stream final : std::ostream {
    recording_stream(std::string& into, std::size_t writes_allowed)
        : std::ostream(nullptr), buffer(into, writes_allowed) {
        // The base is built before buffer, so it starts with none; attaching it here also clears
        // the badbit that a null buffer sets.
        rdbuf(&buffer);
    }
    recording_buffer buffer;
};

}  // namespace

output_attempt fake_files::create(const std::string& name) {
    if (in_use.count(name) > 0) return {nullptr, true};
    if (uncreatable.count(name) > 0) return {};
    created.push_back(name);
    // A std::map reference stays valid as other names are added, so several result streams can be
    // open at once.
    std::string& content = outputs[name];
    content.clear();  // creating empties an existing file
    const auto limit = write_limit.find(name);
    return {std::make_unique<recording_stream>(content, limit == write_limit.end() ? no_write_limit : limit->second),
            false};
}

std::unique_ptr<byte_source> fake_files::open(const std::string& name) {
    const auto found = inputs.find(name);
    if (found == inputs.end() && !any_input) return nullptr;
    auto source = std::make_unique<text_source>(found == inputs.end() ? *any_input : found->second);
    source->name = name;
    source->fail = unreadable.count(name) > 0;
    // The offsets are copied, so each open of the same name replays them.
    if (const auto offsets = interrupt_at.find(name); offsets != interrupt_at.end())
        source->interrupt_at = offsets->second;
    return source;
}

namespace {
struct quit_requested {};  // unwinds the dialogue where the real program exits
}  // namespace

conversation converse(const std::string& keyboard, fake_files& files, const keyboard_options& options) {
    reset_process_state();  // whatever an earlier test left behind
    text_source standard_input(keyboard, options.chunk);
    standard_input.interrupt_at = options.interrupt_at;
    line_reader reader(standard_input);
    std::ostringstream console;
    conversation run{"", 0};
    dialogue_io io{reader, console, [&files](const std::string& name) { return files.create(name); },
                   [&files](const std::string& name) { return files.open(name); }};
    io.arm_interrupt = [&] {
        ++run.arms;
        return !options.arming_fails;
    };
    io.ignore_interrupt = [&] { ++run.ignores; };
    // The exception keeps quit from returning into the dialogue; the handler below turns it into
    // status 1.
    io.quit = [] { throw quit_requested{}; };
    try {
        run.status = run_dialogue(io);
    } catch (const quit_requested&) {
        run.status = 1;
        run.quit = true;
    }
    run.transcript = console.str();
    reset_process_state();  // leave nothing behind for the next test
    return run;
}

}  // namespace tamrel::testing
