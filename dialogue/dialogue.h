// The console dialogue of Tamrel: banner, input mode, the plan and its points,
// the yes/no loops and the farewell. It reads and writes only through
// dialogue_io, so a whole conversation runs in-process under a test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "dialogue/interrupt.h"
#include "dialogue/line_reader.h"
#include "dialogue/record_file.h"

namespace tamrel {

// What the dialogue talks through: standard input and output, and how it opens
// its files.
struct dialogue_io {
    line_reader& keyboard;  // standard input
    std::ostream& console;  // standard output
    // Creates (or empties) a result file for writing; no file when that fails.
    std::function<output_attempt(const std::string& name)> create_output;
    // Opens a batch input file for reading; null when that fails.
    std::function<std::unique_ptr<byte_source>(const std::string& name)> open_input;
    // The interrupt request: how it is armed and ignored, and how the program
    // ends when the user quits. The real ones change the process's SIGINT
    // disposition and exit with status 1; a test supplies its own.
    std::function<bool()> arm_interrupt = tamrel::arm_interrupt;
    std::function<void()> ignore_interrupt = tamrel::ignore_interrupt;
    std::function<void()> quit = [] { std::exit(1); };
};

// The real files: create_record_file, and read(2) on open(2) (a FIFO with no
// writer cannot be opened); a failure's reason goes to standard error.
std::unique_ptr<byte_source> open_file_for_reading(const std::string& name);

// The values of one run.
struct run_values {
    char input_mode = 0;  // 'K' keyboard or 'B' batch file
    line_reader* input_source = nullptr;
    std::unique_ptr<byte_source> batch_file;
    std::unique_ptr<line_reader> batch_reader;
    std::string batch_input_name{"tamrel"};
    std::string output_name{"tamrel"};
    std::unique_ptr<std::ostream> primary_output;  // null: console only
    bool output_failed = false;                    // a record could not be written
    std::int32_t N = 500;
    std::int32_t n = 100;
    std::int32_t c = 0;
    double p = 0.05;
    std::int32_t D = 0;
    double Pa = 0.0;
    char answer = 'y';
};

// Writes a text with each "{}" replaced by the next value, in order.
void write(std::ostream& out, std::string_view text, std::initializer_list<std::string_view> values = {});
std::string fill(std::string_view text, std::initializer_list<std::string_view> values);

// The two kinds of answer read.
enum class read_kind {
    bounded_from_source,      // at most 79 characters, from the input source
    whole_line_from_keyboard  // a whole line from standard input
};

// Reads one answer line and parses it into target with the format of its type
// (int32: "%ld", double: "%lf", string: "%s", char: "%c"). An empty line, one
// that begins with CR or LF, and one that does not parse leave target as it was.
// False when no line was left to read.
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, std::int32_t& target);
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, double& target);
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, std::string& target);
bool read_answer(dialogue_io& io, run_values& run, read_kind kind, char& target);

// Runs the whole dialogue and gives the exit status: 0 for a normal end, 1 when
// the interrupt handler cannot be armed, standard input ended at the mode
// question, a record or the console could not be written, or neither the
// result file named nor the default one could be opened (the results are on
// the console only). Quitting at the interrupt question ends the program
// through io.quit instead.
int run_dialogue(dialogue_io& io);

}  // namespace tamrel
