#include "plot/curve.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "math/accurate/approximations.h"
#include "math/parallel.h"

namespace tamrel::plot {

namespace {

// Lots up to this many D are drawn at every D.
constexpr std::int32_t every_D_up_to = 600;
// The even start of a larger lot's curve.
constexpr std::int32_t first_samples = 32;
constexpr std::size_t most_samples = 20000;

curve_point evaluate(const multiple_plan& plan, std::int32_t D, bool approximations) {
    const double first = plan.stages.front().n;
    curve_point point{D, corrected_fraction(plan.N, D), 1.0, 0.0, first, first, 1.0, 1.0};
    const std::optional<sampling_plan> single = as_single(plan);
    if (!approximations || !single) point.binomial = point.Poisson = 0;
    if (D == 0 && single) {  // no nonconforming item: always accepted
        point.p = 0;
        return point;
    }
    const multiple_oc oc = multiple_plan_oc(plan, D);
    point.Pa = oc.Pa;
    point.AOQ = oc.AOQ;
    point.ATI = oc.ATI;
    point.ASN = oc.ASN;
    if (approximations && single) {
        point.binomial = binomial_acceptance(single->n, single->c, point.p);
        point.Poisson = poisson_acceptance(single->n, single->c, point.p);
    }
    return point;
}

// The D not yet sampled, evaluated on all cores.
void add_samples(std::map<std::int32_t, curve_point>& samples, std::vector<std::int32_t> wanted,
                 const curve_evaluator& at) {
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::erase_if(wanted, [&](std::int32_t D) { return samples.count(D) > 0; });
    std::vector<curve_point> made(wanted.size());
    parallel_for(wanted.size(), [&](std::size_t i) { made[i] = at(wanted[i]); });
    for (const curve_point& point : made) samples.emplace(point.D, point);
}

// Whether the piece between a and b may hold something that a straight line
// would not show. Where Pa (and each approximation) is the same at both ends it
// is the same all along, since each falls with D; for one stage the AOQ, p · Pa
// times a constant, is then straight and the ATI constant. A plan of several
// stages can keep Pa while its ASN moves, so the ASN must be the same too.
bool may_bend(const curve_point& a, const curve_point& b, bool approximations, const resolution& pixel) {
    if (b.D - a.D <= 1 || (b.p - a.p) < 0.75 * pixel.p) return false;
    return a.Pa != b.Pa || a.ASN != b.ASN || (approximations && (a.binomial != b.binomial || a.Poisson != b.Poisson));
}

// Whether the sample m between a and b lies off their straight line by more
// than half a pixel on any curve.
bool bends(const curve_point& a, const curve_point& m, const curve_point& b, bool approximations,
           const resolution& pixel) {
    const double along = (m.p - a.p) / (b.p - a.p);
    auto off = [&](double u, double v, double w, double per_pixel) {
        return std::fabs(v - (u + (w - u) * along)) > 0.5 * per_pixel;
    };
    return off(a.Pa, m.Pa, b.Pa, pixel.Pa) || off(a.AOQ, m.AOQ, b.AOQ, pixel.AOQ) ||
           off(a.ATI, m.ATI, b.ATI, pixel.ATI) || off(a.ASN, m.ASN, b.ASN, pixel.ASN) ||
           (approximations &&
            (off(a.binomial, m.binomial, b.binomial, pixel.Pa) || off(a.Poisson, m.Poisson, b.Poisson, pixel.Pa)));
}

}  // namespace

std::vector<curve_point> sample_curve(const multiple_plan& plan, std::int32_t last_D,
                                      const std::vector<std::int32_t>& must_have, bool approximations,
                                      const resolution& pixel) {
    return sample_indexed_curve([&](std::int32_t D) { return evaluate(plan, D, approximations); },
                                std::clamp(last_D, 1, plan.N - 1), must_have, approximations, pixel);
}

std::vector<curve_point> sample_indexed_curve(const curve_evaluator& at, std::int32_t last_D,
                                              const std::vector<std::int32_t>& must_have, bool approximations,
                                              const resolution& pixel) {
    std::map<std::int32_t, curve_point> samples;
    std::vector<std::int32_t> wanted{0, last_D};
    for (const std::int32_t D : must_have) {
        if (D >= 0 && D <= last_D) wanted.push_back(D);
    }
    if (last_D <= every_D_up_to) {
        for (std::int32_t D = 1; D < last_D; ++D) wanted.push_back(D);
    } else {
        for (std::int32_t i = 1; i < first_samples; ++i) {
            wanted.push_back(static_cast<std::int32_t>(std::int64_t{last_D} * i / first_samples));
        }
    }
    add_samples(samples, wanted, at);
    // Refine, a round at a time on all cores: each piece that may bend gets its
    // midpoint; where that lies off the straight line, both halves are looked
    // at again, else the piece is straight enough.
    std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
    for (auto right = std::next(samples.begin()); right != samples.end(); ++right) {
        pieces.emplace_back(std::prev(right)->first, right->first);
    }
    while (!pieces.empty() && samples.size() < most_samples) {
        std::erase_if(pieces, [&](const auto& piece) {
            return !may_bend(samples.at(piece.first), samples.at(piece.second), approximations, pixel);
        });
        wanted.clear();
        for (const auto& [a, b] : pieces) wanted.push_back(a + (b - a) / 2);
        add_samples(samples, wanted, at);
        std::vector<std::pair<std::int32_t, std::int32_t>> next;
        for (const auto& [a, b] : pieces) {
            const std::int32_t m = a + (b - a) / 2;
            if (bends(samples.at(a), samples.at(m), samples.at(b), approximations, pixel)) {
                next.emplace_back(a, m);
                next.emplace_back(m, b);
            }
        }
        pieces = std::move(next);
    }
    std::vector<curve_point> curve;
    curve.reserve(samples.size());
    for (const auto& [D, point] : samples) curve.push_back(point);
    return curve;
}

}  // namespace tamrel::plot
