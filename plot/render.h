// The computed picture drawn as SVG: panels, curves, marks, labels placed
// clear of them, and the legend. Computes nothing of the plans.
#pragma once

#include <string>

#include "plot/picture.h"

namespace tamrel::plot {

// The whole SVG document, and its height.
std::string render_chart(const chart_data& data);
double chart_height(const chart_data& data);

}  // namespace tamrel::plot
