// Every text that the dialogue writes, in the order a run meets them. They are a
// contract with the user's eyes and with stored transcripts: character for
// character. "{}" marks where a value goes (see fill in dialogue.cpp).
#pragma once

#include <string_view>

namespace tamrel::texts {

// Banner.
inline constexpr std::string_view banner =
    "\n\n     ***    Operating Characteristic Curves for     ***"
    "\n                   Hypergeometric Sampling"
    "\n\n                   TAMREL....Version 9308"
    "\n\n                A Quality Assurance Training Tool:"
    "\n         Tamrel Acceptance Sampling Training Committee"
    "\n\n            Written by the Tamrel developers <tamrel@example.org>\n\n"
    "\tWill Parameter Settings be Input via K = Keyboard ? ...or"
    "\n\t                                     B = Batch File ?";

// Input mode.
inline constexpr std::string_view mode_prompt = "\n\n\tPress the   K   or   B   key now --> ";
// Starts with a carriage return instead of a line feed, so it begins at the left edge of whatever
// line the cursor is on.
inline constexpr std::string_view mode_retry = "\r\tPress either K  or  B  ...Try Again --> ";
inline constexpr std::string_view mode_unanswered = "\n";
inline constexpr std::string_view batch_selected = "\n\n\tBatch Input of Parameter Settings Selected...";
inline constexpr std::string_view keyboard_selected = "\n\n\tKeyboard Input of Parameter Settings Selected...";
inline constexpr std::string_view defaults_hint =
    "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default].";

// Batch input file.
inline constexpr std::string_view batch_name_prompt = "\n\n\tSpecify filename of Batch Input File [{}] : ";
inline constexpr std::string_view batch_name_settled = "\n\tThe Batch Input file is to be: {}\n";
// Needs no leading line feed because batch_name_settled ends with one; batch_fallback relies on
// this text in the same way.
inline constexpr std::string_view batch_unreadable = "\tCannot read Batch Input file: {}\n";
inline constexpr std::string_view batch_fallback = "\t...using Keyboard Input from standard Infile, stdin.\n";

// Primary output file.
inline constexpr std::string_view output_name_prompt = "\n\n\tSpecify filename to save primary Tamrel Output [{}] : ";
// Shows the name after file_base_name and the extension, not as typed: "lot7.txt" appears as
// lot7.csv.
inline constexpr std::string_view output_name_settled = "\n\tThe Tamrel primary Output file is to be: {}\n";
// Serves three failures: the named file, the fallback and a later record. It has no leading line
// feed, so append_record, which may find the console in mid-line, writes one first.
inline constexpr std::string_view output_unwritable = "\tCannot write to Output filename : {}\n";
// Has no placeholder, so the name spelled out here must stay equal to fallback_name in
// primary_output.cpp.
inline constexpr std::string_view output_fallback = "\t...using default Outfile name : tamrel.csv\n";
// Comes before output_unwritable, not instead of it, since a locked file also yields no stream.
// When tamrel.csv itself is locked, the fallback tries the same name and the pair appears twice.
inline constexpr std::string_view output_in_use = "\tThe Output file is in use by another Tamrel run: {}\n";

inline constexpr std::string_view introduction =
    "\n\nTamrel uses the hypergeometric distribution to calculate values on"
    "\nthe Operating Characteristics curve for sampling without replacement"
    "\nfrom a finite population of 2 million or fewer items.";

// The plan.
inline constexpr std::string_view N_prompt = "\n\nWhat is the Population Size? [N={}] : ";
// The bracketed value is what an empty line keeps, because read_answer then leaves its target
// untouched: with N still at 500, Enter keeps 500.
inline constexpr std::string_view N_settled = "\n\tPopulation Size: N = {}";
inline constexpr std::string_view n_prompt = "\n\nWhat is the Sample Size ? [n={}] : ";
inline constexpr std::string_view n_settled = "\n\tSample Size: n = {}";
inline constexpr std::string_view c_prompt = "\n\nWhat is the Acceptance Number ? [c={}] : ";
inline constexpr std::string_view c_settled = "\n\tAcceptance Number: c = {}";

// One point.
inline constexpr std::string_view p_prompt = "\n\nTrue Fraction Nonconforming ? [p={}] : ";
// The blank at the end is part of the transcript, here and in p_settled.
inline constexpr std::string_view D_settled = "\n\tNumber of Nonconforming Items in Population = {} ";
inline constexpr std::string_view p_settled = "\n\tTrue Fraction Nonconforming: p={} ";
inline constexpr std::string_view Pa_settled = "\n\tProbability of Acceptance = {}.";
// An empty line leaves the answer variable as it was, and run_values starts it at 'y', in line
// with the capital Y.
inline constexpr std::string_view more_points = "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : ";
inline constexpr std::string_view more_plans = "\n\nAdditional values of Sample Size and/or Accept Number [Y|n] ? : ";

inline constexpr std::string_view farewell = "\n\nExiting Tamrel...\n\n";

// The interrupt.
inline constexpr std::string_view cannot_arm = "\n\n\tTamrel: Couldn't set SIGINT...Abort!\n\n";
// Only the first character of the reply counts: "quit" quits, while " q" continues because its
// first character is a blank.
inline constexpr std::string_view quit_question = "\n\n...Enter a Q to Quit, anything else to Continue...\n\n";

// The records of the primary output file are in results/result_file.h.

}  // namespace tamrel::texts
