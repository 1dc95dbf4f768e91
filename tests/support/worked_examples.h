// The two example runs that the README shows (the default plan answered with
// Enter, and the batch file lot7 with two plans), as a user sees them: typed
// out once for the in-process and the real-program tests alike. Their numbers
// agree with exact rational sums of the hypergeometric terms to the digits shown.
#pragma once

#include <string>

namespace tamrel::testing {

// The opening up to and including the mode prompt, as every run shows it.
inline const std::string opening =
    "\n\n     ***    Operating Characteristic Curves for     ***"
    "\n                   Hypergeometric Sampling"
    "\n\n                   TAMREL....Version 9308"
    "\n\n                A Quality Assurance Training Tool:"
    "\n         Tamrel Acceptance Sampling Training Committee"
    "\n\n            Written by the Tamrel developers <tamrel@example.org>\n\n"
    "\tWill Parameter Settings be Input via K = Keyboard ? ...or"
    "\n\t                                     B = Batch File ?"
    "\n\n\tPress the   K   or   B   key now --> ";

// The default plan answered with Enter throughout, then no and no.
inline const std::string default_run_transcript =
    opening +
    "\n\n\tKeyboard Input of Parameter Settings Selected..."
    "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default]."
    "\n\n\tSpecify filename to save primary Tamrel Output [tamrel] : "
    "\n\tThe Tamrel primary Output file is to be: tamrel.csv\n"
    "\n\nTamrel uses the hypergeometric distribution to calculate values on"
    "\nthe Operating Characteristics curve for sampling without replacement"
    "\nfrom a finite population of 2 million or fewer items."
    "\n\nWhat is the Population Size? [N=500] : "
    "\n\tPopulation Size: N = 500"
    "\n\nWhat is the Sample Size ? [n=100] : "
    "\n\tSample Size: n = 100"
    "\n\nWhat is the Acceptance Number ? [c=0] : "
    "\n\tAcceptance Number: c = 0"
    "\n\nTrue Fraction Nonconforming ? [p=0.05000] : "
    "\n\tNumber of Nonconforming Items in Population = 25 "
    "\n\tTrue Fraction Nonconforming: p=0.05000 "
    "\n\tProbability of Acceptance = 0.00323."
    "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : "
    "\n\nAdditional values of Sample Size and/or Accept Number [Y|n] ? : "
    "\n\nExiting Tamrel...\n\n";

inline const std::string default_run_file =
    "\n\nPopulation Size, N = 500,,"
    "\nSample Size, n = 100,,"
    "\nAcceptance Number, c = 0,,"
    "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
    "\n0.05000,0.00323,25,500";

// The prepared batch example: result name, two plans, three points.
inline const std::string the_example = [] {
    std::string text;
    for (const char* line :
         {"lot7", "500", "100", "0", "0.05", "y", "0.10", "n", "y", "1000", "50", "1", "0.01", "n", "n"})
        text += std::string(line) + "\n";
    return text;
}();

inline const std::string example_file =
    "\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 0,,"
    "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
    "\n0.05000,0.00323,25,500"
    "\n0.10000,0.00001,50,500"
    "\n\nPopulation Size, N = 1000,,\nSample Size, n = 50,,\nAcceptance Number, c = 1,,"
    "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
    "\n0.01000,0.91469,10,1000";

// The example's console text after the mode prompt, its file named plan.
inline const std::string example_transcript_after_mode =
    "\n\n\tBatch Input of Parameter Settings Selected..."
    "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default]."
    "\n\n\tSpecify filename of Batch Input File [tamrel] : "
    "\n\tThe Batch Input file is to be: plan.inp\n"
    "\n\n\tSpecify filename to save primary Tamrel Output [plan] : "
    "\n\tThe Tamrel primary Output file is to be: lot7.csv\n"
    "\n\nTamrel uses the hypergeometric distribution to calculate values on"
    "\nthe Operating Characteristics curve for sampling without replacement"
    "\nfrom a finite population of 2 million or fewer items."
    "\n\nWhat is the Population Size? [N=500] : \n\tPopulation Size: N = 500"
    "\n\nWhat is the Sample Size ? [n=100] : \n\tSample Size: n = 100"
    "\n\nWhat is the Acceptance Number ? [c=0] : \n\tAcceptance Number: c = 0"
    "\n\nTrue Fraction Nonconforming ? [p=0.05000] : "
    "\n\tNumber of Nonconforming Items in Population = 25 "
    "\n\tTrue Fraction Nonconforming: p=0.05000 "
    "\n\tProbability of Acceptance = 0.00323."
    "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : "
    "\n\nTrue Fraction Nonconforming ? [p=0.05000] : "
    "\n\tNumber of Nonconforming Items in Population = 50 "
    "\n\tTrue Fraction Nonconforming: p=0.10000 "
    "\n\tProbability of Acceptance = 0.00001."
    "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : "
    "\n\nAdditional values of Sample Size and/or Accept Number [Y|n] ? : "
    "\n\nWhat is the Population Size? [N=500] : \n\tPopulation Size: N = 1000"
    "\n\nWhat is the Sample Size ? [n=100] : \n\tSample Size: n = 50"
    "\n\nWhat is the Acceptance Number ? [c=0] : \n\tAcceptance Number: c = 1"
    "\n\nTrue Fraction Nonconforming ? [p=0.10000] : "
    "\n\tNumber of Nonconforming Items in Population = 10 "
    "\n\tTrue Fraction Nonconforming: p=0.01000 "
    "\n\tProbability of Acceptance = 0.91469."
    "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : "
    "\n\nAdditional values of Sample Size and/or Accept Number [Y|n] ? : "
    "\n\nExiting Tamrel...\n\n";

}  // namespace tamrel::testing
