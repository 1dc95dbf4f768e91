// The standard's tables as data: the generated standard_tables.inc, compiled
// here alone, so that the files that use the tables do not compile them.
#include "models/standard_scheme.h"

namespace tamrel {

namespace {

#include "models/standard_tables.inc"

}  // namespace

std::span<const lot_range> code_letter_rows() { return code_letters; }

const table_cell& table_entry(inspection which, std::size_t row, std::size_t column) {
    switch (which) {
        case inspection::normal: return normal_table[row][column];
        case inspection::tightened: return tightened_table[row][column];
        case inspection::reduced: break;
    }
    return reduced_table[row][column];
}

}  // namespace tamrel
