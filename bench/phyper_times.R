# R's phyper on the plans of tails_bench.cpp: the time of one call, Pa =
# P(X <= c) (the accurate Pa gives both tails in one call), repeated until it
# has run for at least half a second. One core: phyper does not use threads.
cases <- list(c(500, 100, 0, 25), c(1e6, 1e4, 100, 1e4), c(2e9, 1e6, 5e5, 1e9),
              c(2e9, 1e9, 5e8, 1e9), c(2e9, 1e9, 999999999, 1e9))
for (k in cases) {
  N <- k[1]; n <- k[2]; cc <- k[3]; D <- k[4]
  reps <- 1
  repeat {
    t <- system.time(for (i in 1:reps) phyper(cc, D, N - D, n))[["elapsed"]]
    if (t > 0.5) break
    reps <- reps * 4
  }
  cat(sprintf("R phyper N=%.0f n=%.0f c=%.0f D=%.0f: %.3f us for Pa\n", N, n, cc, D, 1e6 * t / reps))
}
