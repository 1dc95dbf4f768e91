// A plan's curves as the picture draws them: Pa, AOQ, ATI and ASN (and, for a
// single plan when asked, the binomial and Poisson Pa) at whole numbers D from
// 0 up to the axis' end, at enough D that no straight piece shows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "models/multiple_plan.h"
#include "plot/picture.h"

namespace tamrel::plot {

// How much of each value one pixel is worth: a straight piece between two
// samples that moves less than about a pixel cannot be told from the curve.
struct resolution {
    double p, Pa, AOQ, ATI, ASN;
};

// The curve from D = 0 (p = 0, Pa = 1: no nonconforming item) to last_D: every
// D when there are few, else an even start refined, on all cores, wherever a
// piece's midpoint lies more than half a pixel off the straight line between
// its ends, down to pieces under a pixel wide (Pa, ATI and the approximations
// are monotone in D, and the AOQ's peak and the ASN's are in must_have, so no
// feature hides inside a piece whose midpoint is on its line). Every D in
// must_have is a sample too. Ordered by D.
std::vector<curve_point> sample_curve(const multiple_plan& plan, std::int32_t last_D,
                                      const std::vector<std::int32_t>& must_have, bool approximations,
                                      const resolution& pixel);

// The same for any model whose curve is a function of a whole index (D, M,
// or a step of a fine grid of rates): at(index) gives the point there, with
// its D the index; Pa falls as the index grows. From index 0 to last.
using curve_evaluator = std::function<curve_point(std::int32_t index)>;
std::vector<curve_point> sample_indexed_curve(const curve_evaluator& at, std::int32_t last,
                                              const std::vector<std::int32_t>& must_have, bool approximations,
                                              const resolution& pixel);

}  // namespace tamrel::plot
