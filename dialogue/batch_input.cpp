#include "dialogue/batch_input.h"

#include "dialogue/file_base_name.h"
#include "dialogue/interrupt.h"
#include "dialogue/texts.h"

namespace tamrel {

void set_up_batch_input(dialogue_io& io, run_values& run) {
    write(io.console, texts::batch_name_prompt, {run.batch_input_name});
    // The name comes from the keyboard, even though the answers will not.
    read_answer(io, run, read_kind::whole_line_from_keyboard, run.batch_input_name);
    const std::string base = file_base_name(run.batch_input_name);
    run.output_name = base;
    run.batch_input_name = base + ".inp";
    write(io.console, texts::batch_name_settled, {run.batch_input_name});

    run.batch_file = io.open_input(run.batch_input_name);
    if (run.batch_file) {
        run.batch_reader = std::make_unique<line_reader>(*run.batch_file);
        run.batch_reader->keeps_part_line = true;
        // A batch file can keep the run waiting too (a pipe, a slow device).
        run.batch_reader->before_wait = [&io] { io.console.flush(); };
        run.batch_reader->at_interrupt_point = [&io] { answer_pending_interrupt(io); };
        // A name that opens but cannot be read (a directory, say) must not pass
        // for a file whose answers are all blank.
        if (probe_readable(*run.batch_reader)) {
            run.input_source = run.batch_reader.get();
            return;
        }
        run.batch_reader.reset();
        run.batch_file.reset();
    }
    write(io.console, texts::batch_unreadable, {run.batch_input_name});
    write(io.console, texts::batch_fallback);
    run.input_mode = 'K';
}

}  // namespace tamrel
