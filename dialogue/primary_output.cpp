#include "dialogue/primary_output.h"

#include <iostream>

#include "dialogue/file_base_name.h"
#include "results/result_file.h"
#include "dialogue/texts.h"

namespace tamrel {

namespace {

constexpr std::string_view fallback_name = "tamrel.csv";

// The named result file, unless it is the batch file being read (emptying it
// would lose the answers) or another run is writing it.
std::unique_ptr<std::ostream> create(dialogue_io& io, run_values& run, const std::string& name) {
    if (run.batch_file && run.batch_file->is_file(name)) {
        std::cerr << "tamrel: cannot create " << name << ": it is the batch input file\n";
        return nullptr;
    }
    output_attempt attempt = io.create_output(name);
    if (attempt.in_use) write(io.console, texts::output_in_use, {name});
    return std::move(attempt.file);
}

}  // namespace

void open_primary_output(dialogue_io& io, run_values& run) {
    write(io.console, texts::output_name_prompt, {run.output_name});
    read_answer(io, run, read_kind::bounded_from_source, run.output_name);
    // The typed extension goes; an empty base is "tamrel", not the offered name.
    run.output_name = file_base_name(run.output_name) + ".csv";
    write(io.console, texts::output_name_settled, {run.output_name});

    run.primary_output = create(io, run, run.output_name);
    if (run.primary_output) return;
    write(io.console, texts::output_unwritable, {run.output_name});
    // The fallback is tried even when it is the name that just failed.
    run.primary_output = create(io, run, std::string(fallback_name));
    if (run.primary_output) {
        write(io.console, texts::output_fallback);
        run.output_name = fallback_name;
    } else {
        write(io.console, texts::output_unwritable, {fallback_name});
    }
}

std::string population_record(const run_values& run) { return results::population_record(run.N); }

std::string sample_record(const run_values& run) { return results::sample_record(run.n); }

std::string acceptance_record(const run_values& run) { return results::acceptance_record(run.c); }

std::string point_record(const run_values& run) { return results::point_record(run.p, run.Pa, run.D, run.N); }

void append_record(dialogue_io& io, run_values& run, std::string_view record) {
    if (!run.primary_output || run.output_failed) return;
    std::ostream& file = *run.primary_output;
    file.write(record.data(), static_cast<std::streamsize>(record.size()));
    file.flush();
    if (file) return;
    // A full disk or a vanished device: say so once, keep the console dialogue
    // going, and let the exit status tell that results were lost.
    run.output_failed = true;
    write(io.console, "\n");  // the warning starts a line of its own
    write(io.console, texts::output_unwritable, {run.output_name});
}

}  // namespace tamrel
