#include "support/fake_io.h"

#include <algorithm>

namespace tamrel::testing {

byte_source::outcome text_source::read(char* into, std::size_t capacity) {
    ++reads;
    if (fail) return {status::failed, 0};
    if (interrupt_at.erase(at) > 0) return {status::interrupted, 0};
    if (at == text.size()) return {status::end, 0};
    std::size_t count = std::min({capacity, chunk, text.size() - at});
    // A read never runs past an offset where the next one is to be interrupted.
    if (const auto next = interrupt_at.upper_bound(at); next != interrupt_at.end()) count = std::min(count, *next - at);
    std::copy_n(text.data() + at, count, into);
    at += count;
    return {status::data, count};
}

std::streamsize recording_buffer::xsputn(const char* s, std::streamsize count) {
    if (writes_left == 0) return 0;
    --writes_left;
    into.append(s, static_cast<std::size_t>(count));
    return count;
}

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
        rdbuf(&buffer);
    }
    recording_buffer buffer;
};

}  // namespace

std::unique_ptr<std::ostream> fake_files::create(const std::string& name) {
    if (uncreatable.count(name) > 0) return nullptr;
    created.push_back(name);
    std::string& content = outputs[name];
    content.clear();  // creating empties an existing file
    const auto limit = write_limit.find(name);
    return std::make_unique<recording_stream>(
        content, limit == write_limit.end() ? std::numeric_limits<std::size_t>::max() : limit->second);
}

std::unique_ptr<byte_source> fake_files::open(const std::string& name) {
    const auto found = inputs.find(name);
    if (found == inputs.end()) return nullptr;
    auto source = std::make_unique<text_source>(found->second);
    source->fail = unreadable.count(name) > 0;
    return source;
}

conversation converse(const std::string& keyboard, fake_files& files, std::size_t chunk) {
    text_source standard_input(keyboard, chunk);
    line_reader reader(standard_input);
    std::ostringstream console;
    dialogue_io io{reader, console, [&files](const std::string& name) { return files.create(name); },
                   [&files](const std::string& name) { return files.open(name); }};
    const int status = run_dialogue(io);
    return {console.str(), status};
}

}  // namespace tamrel::testing
