#include "dialogue/dialogue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "dialogue/answer_parse.h"
#include "dialogue/batch_input.h"
#include "dialogue/file_base_name.h"
#include "results/number_text.h"
#include "dialogue/primary_output.h"
#include "dialogue/texts.h"
#include "math/classic/oc_math.h"

namespace tamrel {

std::unique_ptr<byte_source> open_file_for_reading(const std::string& name) {
    // O_NONBLOCK: opening a FIFO never waits for a writer.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::cerr << "tamrel: cannot read " << name << ": " << std::strerror(errno) << "\n";
        return nullptr;
    }
    auto source = std::make_unique<fd_source>(fd, true);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        // Without a writer a non-blocking read ends at once, where a blocking
        // one would wait for a writer that may never come. What it reads is kept.
        char first[4096];
        ssize_t got;
        do got = ::read(fd, first, sizeof first);
        while (got < 0 && errno == EINTR);
        if (got == 0) {
            std::cerr << "tamrel: cannot read " << name << ": no process writes the FIFO\n";
            return nullptr;
        }
        if (got > 0) source->stash.assign(first, static_cast<std::size_t>(got));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return source;
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    const std::string_view* value = values.begin();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t mark = text.find("{}", at);
        out.append(text.substr(at, mark - at));
        if (mark == std::string_view::npos) break;
        if (value != values.end()) out.append(*value++);
        at = mark + 2;
    }
    return out;
}

void write(std::ostream& out, std::string_view text, std::initializer_list<std::string_view> values) {
    if (values.size() == 0) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    const std::string filled = fill(text, values);
    out.write(filled.data(), static_cast<std::streamsize>(filled.size()));
}

namespace {

// One answer line of the given kind, parsed with parse into target.
template <typename T, typename Parse>
bool read_answer_as(dialogue_io& io, run_values& run, read_kind kind, T& target, Parse parse) {
    std::string line;
    const bool got = kind == read_kind::bounded_from_source ? read_bounded(*run.input_source, line)
                                                            : read_whole_line(io.keyboard, line);
    if (!got) return false;
    // A NUL byte ends the answer's text; what follows it on the line is ignored.
    const std::string_view text(line.c_str(), std::strlen(line.c_str()));
    if (text.empty() || text[0] == '\r' || text[0] == '\n') return true;
    if (const auto value = parse(text)) target = *value;
    return true;
}

}  // namespace

bool read_answer(dialogue_io& io, run_values& run, read_kind kind, std::int32_t& target) {
    return read_answer_as(io, run, kind, target, parse_count);
}
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, double& target) {
    return read_answer_as(io, run, kind, target, parse_fraction);
}
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, std::string& target) {
    return read_answer_as(io, run, kind, target, parse_word);
}
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, char& target) {
    return read_answer_as(io, run, kind, target, parse_character);
}

namespace {

constexpr std::int32_t largest_population = 2'000'000'000;

// The mode question, asked until K or B; nullopt when standard input ended.
std::optional<char> ask_input_mode(dialogue_io& io, run_values& run) {
    write(io.console, texts::mode_prompt);
    for (;;) {
        char first = 0;
        if (!read_answer(io, run, read_kind::whole_line_from_keyboard, first)) return std::nullopt;
        if (first == 'k') first = 'K';
        if (first == 'b') first = 'B';
        if (first == 'K' || first == 'B') return first;
        write(io.console, texts::mode_retry);
    }
}

// A yes/no answer into run.answer: from the batch file in mode 'B', else a whole
// keyboard line. With nothing left to read the answer is no, so a run at the end
// of its input comes to its normal end instead of asking forever.
bool wants_more(dialogue_io& io, run_values& run, std::string_view question) {
    run.answer = 'y';
    write(io.console, question);
    const read_kind kind = run.input_mode == 'B' ? read_kind::bounded_from_source : read_kind::whole_line_from_keyboard;
    if (!read_answer(io, run, kind, run.answer)) run.answer = 'n';
    return run.answer != 'n' && run.answer != 'N';
}

void settle_plan(dialogue_io& io, run_values& run) {
    write(io.console, texts::N_prompt, {count_text(run.N)});
    read_answer(io, run, read_kind::bounded_from_source, run.N);
    if (run.N < 2) run.N = 2;
    if (run.N > largest_population) run.N = largest_population;
    write(io.console, texts::N_settled, {count_text(run.N)});
    append_record(io, run, population_record(run));

    // n is limited by the N just settled, c by the n just settled.
    write(io.console, texts::n_prompt, {count_text(run.n)});
    read_answer(io, run, read_kind::bounded_from_source, run.n);
    if (run.n < 1) run.n = 1;
    if (run.n > run.N - 1) run.n = run.N - 1;
    write(io.console, texts::n_settled, {count_text(run.n)});
    append_record(io, run, sample_record(run));

    write(io.console, texts::c_prompt, {count_text(run.c)});
    read_answer(io, run, read_kind::bounded_from_source, run.c);
    if (run.c >= run.n) run.c = run.n - 1;
    if (run.c < 0) run.c = 0;  // after the upper limit: n - 1 >= 0 already
    write(io.console, texts::c_settled, {count_text(run.c)});
    append_record(io, run, acceptance_record(run));
}

void report_point(dialogue_io& io, run_values& run) {
    write(io.console, texts::p_prompt, {fraction_text(run.p)});
    read_answer(io, run, read_kind::bounded_from_source, run.p);
    // The corrected p replaces the typed one and is the next prompt's default.
    const settled_fraction settled = settle_fraction(run.N, run.p);
    run.D = settled.D;
    run.p = settled.p;
    write(io.console, texts::D_settled, {count_text(run.D)});
    write(io.console, texts::p_settled, {fraction_text(run.p)});
    run.Pa = acceptance_probability(run.N, run.D, run.n, run.c);
    write(io.console, texts::Pa_settled, {fraction_text(run.Pa)});
    append_record(io, run, point_record(run));
}

}  // namespace

int run_dialogue(dialogue_io& io) {
    run_values run;
    if (!io.arm_interrupt()) {
        write(io.console, texts::cannot_arm);
        io.console.flush();
        return 1;
    }
    io.keyboard.before_wait = [&io] { io.console.flush(); };
    io.keyboard.at_interrupt_point = [&io] { answer_pending_interrupt(io); };

    write(io.console, texts::banner);
    const std::optional<char> mode = ask_input_mode(io, run);
    if (!mode) {
        write(io.console, texts::mode_unanswered);
        io.console.flush();
        return 1;
    }
    run.input_mode = *mode;
    run.batch_input_name = default_base_name;
    run.output_name = run.batch_input_name;
    write(io.console, run.input_mode == 'B' ? texts::batch_selected : texts::keyboard_selected);
    write(io.console, texts::defaults_hint);
    if (run.input_mode == 'B') set_up_batch_input(io, run);
    if (run.input_mode == 'K') run.input_source = &io.keyboard;
    open_primary_output(io, run);
    write(io.console, texts::introduction);

    do {
        settle_plan(io, run);
        do {
            report_point(io, run);
            // A long sum is over: a Ctrl-C that came meanwhile is answered now.
            answer_pending_interrupt(io);
        } while (wants_more(io, run, texts::more_points));
    } while (wants_more(io, run, texts::more_plans));

    write(io.console, texts::farewell);
    io.console.flush();
    // A console that could not be written (a full disk behind a redirection)
    // lost the transcript: the run did not end as it should have.
    // Nor did one whose results are on the screen only.
    return run.output_failed || !run.primary_output || !io.console ? 1 : 0;
}

}  // namespace tamrel
