// Batch input: the answers of a whole run from a prepared text file, one answer
// per line, named by a base name and ".inp".
#pragma once

#include "dialogue/dialogue.h"

namespace tamrel {

// Asks for the batch file's name on the keyboard, settles it, and makes the
// file the run's input source. Its base name becomes the result file's default
// name. A file that cannot be opened or read is reported and the run goes on
// from the keyboard (input mode 'K').
void set_up_batch_input(dialogue_io& io, run_values& run);

}  // namespace tamrel
