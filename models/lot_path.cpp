/*
 * Settles Pa against a level from the path's own value where its bound allows; otherwise computes
 * the accurate tails, which both decide and re-anchor the path.
 */
#include "models/lot_path.h"

namespace tamrel {

std::optional<order> side_by_bound(double value, double error, const probability_level& level) {
    const double room = error + level.value_error + level.value * 0x1p-40;
    // Strict on both sides: a value exactly at the edge of the room stays undecided.
    if (value > level.value + room) return order::above;
    if (value < level.value - room) return order::below;
    return std::nullopt;
}

law_on_path law_on_path_at(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c) {
    const path_start start = start_path(N, D, n, c, hypergeometric_tails(N, D, n, c));
    return {N, D, start.path, start.ok};
}

tail_pair tails_on_path(law_on_path& law) {
    const hypergeometric_path& p = law.path;
    const tail_pair tails = hypergeometric_tails(law.N, law.D, p.n, p.c);
    const path_start again = start_path(law.N, law.D, p.n, p.c, tails);
    law.ok = again.ok;
    // On failure the old path stays and only ok changes; the tails returned were computed without
    // it.
    if (law.ok) law.path = again.path;
    return tails;
}

comparison compare_on_path(law_on_path& law, const probability_level& level, exactness& how) {
    const hypergeometric_path& p = law.path;
    if (!path_wants_tails(p)) {
        if (const auto side = side_by_bound(path_accept(p), path_accept_error(p), level)) return {*side, true, 0};
    }
    // Copied by value because p refers to law.path, which tails_on_path may overwrite.
    const std::int64_t n = p.n, c = p.c;
    const tail_pair tails = tails_on_path(law);
    const comparison made = compare_accept(law.N, law.D, n, c, tails, level);
    how.note(made);
    return made;
}

}  // namespace tamrel
