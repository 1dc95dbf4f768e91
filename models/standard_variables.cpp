/*
 * Looks plans up in constant tables that are included inside the unnamed namespace, so other files
 * reach them only through these functions. A level name becomes an index, which with the lot size
 * picks a code letter; letter, AQL and inspection then pick a cell by linear scan. AQL text is
 * matched as a parsed number, not as a string.
 */
#include "models/standard_variables.h"

#include <algorithm>
#include <charconv>

namespace tamrel {

namespace {

#include "models/standard_variables_tables.inc"

}  // namespace

std::optional<int> variables_level_index(std::string_view typed) {
    const auto at = std::find(std::begin(variables_level_names), std::end(variables_level_names), typed);
    if (at == std::end(variables_level_names)) return std::nullopt;
    return static_cast<int>(at - std::begin(variables_level_names));
}

std::optional<variables_letter> variables_code_letter(std::int32_t N, int level) {
    for (const variables_lot_range& range : variables_code_letters) {
        // The level indexes letters unchecked, so it must be 0 to 4, as variables_level_index
        // gives it.
        if (N >= range.lot_min && (range.lot_max == 0 || N <= range.lot_max)) {
            return variables_letter{range.letters[level], &range};
        }
    }
    return std::nullopt;
}

std::span<const variables_cell> variables_table(inspection which) {
    switch (which) {
        case inspection::normal:
            return variables_normal;
        case inspection::tightened:
            return variables_tightened;
        case inspection::reduced:
            break;
    }
    return variables_reduced;
}

std::span<const variables_lot_range> variables_lot_ranges() { return variables_code_letters; }

namespace {

// A plain decimal's value; nothing where the whole text is not one.
std::optional<double> value_of(std::string_view text) {
    // The tables' AQLs are percents: a trailing % says so again.
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Both tests are needed: empty text gives an error, while 1.5x parses as 1.5 and is refused
    // only because end stops at the x.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

const variables_cell* variables_cell_for(char letter, std::string_view aql, inspection which) {
    const auto typed = value_of(aql);
    if (!typed) return nullptr;
    for (const variables_cell& cell : variables_table(which)) {
        // Both texts go through the same parser, so 1 and 1.00 yield the identical double and ==
        // needs no tolerance.
        if (cell.letter == letter && value_of(cell.aql) == typed) return &cell;
    }
    return nullptr;
}

std::optional<double> variables_aql_value(std::string_view aql) {
    const auto typed = value_of(aql);
    if (!typed) return std::nullopt;
    for (const variables_cell& cell : variables_normal) {
        if (value_of(cell.aql) == typed) return typed;
    }
    // An AQL of 15 is missing from the normal table and is found only by this second scan.
    for (const variables_cell& cell : variables_tightened) {
        if (value_of(cell.aql) == typed) return typed;
    }
    return std::nullopt;
}

}  // namespace tamrel
