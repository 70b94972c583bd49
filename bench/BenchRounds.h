// What the benchmarks that measure us beside a reference tool share: rounds
// of paired measurements (the reference first in every other round), the
// spread of the rounds' ratios, and byte-for-byte checks of what each
// transfer wrote, so a figure never stands for work that was not done.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace bench {

// Ends the benchmark with `what` on standard error when `ok` is false.
void Require(bool ok, const QString &what);

// Ends the benchmark unless `made` holds exactly the bytes of `expected`
// (both POSIX paths).
void RequireSameBytes(const QString &made, const QString &expected);

// The seconds `run` takes; a run that answers false ends the benchmark.
double Seconds(const QString &what, const std::function<bool()> &run);

// The median of some values and the smallest and largest beside it.
struct Spread {
  double Median = 0, Min = 0, Max = 0;
};
Spread SpreadOf(std::vector<double> values);

// One figure's rounds: in each, our run and the reference's run for the same
// work, ours first in even rounds and the reference's first in odd ones, so
// that neither always finds the caches the other warmed.
class PairedRounds {
public:
  void Run(const QString &oursWhat, const std::function<bool()> &ours, const QString &refWhat,
           const std::function<bool()> &ref);
  // Per round, the reference's time over ours: above 1 we are faster.
  Spread Ratios() const;
  const std::vector<double> &Ours() const { return FOurs; }
  const std::vector<double> &Refs() const { return FRefs; }

private:
  std::vector<double> FOurs, FRefs;
};

} // namespace bench
