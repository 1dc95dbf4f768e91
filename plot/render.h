// The computed picture drawn as SVG: panels, curves, marks, labels placed
// clear of them, and the legend. Computes nothing of the plans.
#pragma once

#include <string>

#include "plot/picture.h"
#include "plot/sequential_chart.h"

namespace tamrel::plot {

// The whole SVG document, and its height.
std::string render_chart(const chart_data& data);
double chart_height(const chart_data& data);
// The picture with each AOQL that finds no label place beside its ring whose
// leader crosses nothing (a crowd of rings among curves) written in its
// plan's legend entry instead, its ring kept.
chart_data with_aoqls_placed(chart_data data);

// The same for a sequential plan's picture.
std::string render_sequential_chart(const sequential_chart_data& data);
double sequential_chart_height(const sequential_chart_data& data);

}  // namespace tamrel::plot
