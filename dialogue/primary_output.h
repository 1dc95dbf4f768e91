// The primary output file: a comma-separated record of every settled plan value
// and every OC point, named by a base name and ".csv".
#pragma once

#include "dialogue/dialogue.h"

namespace tamrel {

// Asks for the file's name on the input source, settles it and creates the file,
// with one fallback to tamrel.csv; without either the run goes on console only.
void open_primary_output(dialogue_io& io, run_values& run);

// The records, each in the file's own text.
std::string population_record(const run_values& run);
std::string sample_record(const run_values& run);
std::string acceptance_record(const run_values& run);  // with the column header
std::string point_record(const run_values& run);

// Appends a record while the file is open and writable. Each record is flushed
// so that it survives whatever ends the process later; at the first failure the
// console is told once, later records are skipped and the run ends with status 1.
void append_record(dialogue_io& io, run_values& run, std::string_view record);

}  // namespace tamrel
