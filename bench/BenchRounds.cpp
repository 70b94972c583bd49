// Paired rounds, their spread and the byte checks the benchmarks share.
#include "BenchRounds.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

void Require(bool ok, const QString &what) {
  if (ok)
    return;
  std::fprintf(stderr, "%s\n", qPrintable(what));
  std::exit(1);
}

// Compares in chunks of 1 MiB, so large files are never held in memory whole.
void RequireSameBytes(const QString &made, const QString &expected) {
  constexpr qint64 kChunk = 1 << 20;
  QFile a(made), b(expected);
  Require(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly),
          "cannot read " + made + " or " + expected);
  // Equal sizes let the loop test only the end of the first file; two empty files skip it and
  // pass.
  bool same = a.size() == b.size();
  while (same && !a.atEnd())
    same = a.read(kChunk) == b.read(kChunk);
  Require(same, made + " does not hold the bytes of " + expected);
}

double Seconds(const QString &what, const std::function<bool()> &run) {
  QElapsedTimer t;
  t.start();
  Require(run(), what + " failed");
  return t.nsecsElapsed() / 1e9;
}

Spread SpreadOf(std::vector<double> values) {
  // With no values, front() and the median's indexes below would reach outside the vector.
  Require(!values.empty(), "no rounds to sum up");
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Sorted 1, 2, 4, 10 gives (2 + 4) / 2 = 3; with three values it is values[1].
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void PairedRounds::Run(const QString &oursWhat, const std::function<bool()> &ours, const QString &refWhat,
                       const std::function<bool()> &ref) {
  double oursSeconds = 0, refSeconds = 0;
  // The count of finished rounds serves as this round's number, starting at 0.
  if (FOurs.size() % 2 == 0) {
    oursSeconds = Seconds(oursWhat, ours);
    refSeconds = Seconds(refWhat, ref);
  } else {
    refSeconds = Seconds(refWhat, ref);
    oursSeconds = Seconds(oursWhat, ours);
  }
  // Stored only after both runs succeed, so one index means the same round in both lists, as
  // Ratios needs.
  FOurs.push_back(oursSeconds);
  FRefs.push_back(refSeconds);
}

Spread PairedRounds::Ratios() const {
  std::vector<double> ratios;
  // Times of 2 and 6 s against our 1 and 2 s give ratios 2 and 3, median 2.5.
  for (size_t i = 0; i < FOurs.size(); ++i)
    ratios.push_back(FRefs[i] / FOurs[i]);
  return SpreadOf(ratios);
}

} // namespace bench
