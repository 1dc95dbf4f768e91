# R's pbinom and ppois on the cases of binomial_poisson_bench.cpp: the time of
# one call of each tail (the accurate Pa gives both in one call), repeated
# until it has run for at least half a second. One core.
cases <- list(c(100, 0.0001), c(125, 0.01), c(1e5, 0.01), c(1e7, 0.1), c(2e9, 0.5))
timed <- function(f) {
  reps <- 1
  repeat {
    t <- system.time(for (i in 1:reps) f())[["elapsed"]]
    if (t > 0.5) return(1e6 * t / reps)
    reps <- reps * 4
  }
}
for (k in cases) {
  n <- k[1]; p <- k[2]; mean <- n * p
  cb <- max(0, floor(mean - sqrt(mean * (1 - p))))
  cp <- max(0, floor(mean - sqrt(mean)))
  tb <- timed(function() { pbinom(cb, n, p); pbinom(cb, n, p, lower.tail = FALSE) })
  tp <- timed(function() { ppois(cp, mean); ppois(cp, mean, lower.tail = FALSE) })
  cat(sprintf("R n p = %g: pbinom both tails %.3f us, ppois both tails %.3f us\n", mean, tb, tp))
}
