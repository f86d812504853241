// Readings shared by the Node.js benchmarks, as measure.h has them for the C++ ones.

// A reading of the monotonic clock, for msSince.
export const now = () => process.hrtime.bigint();

// Milliseconds from a reading of now() to this moment.
export const msSince = (started) => Number(process.hrtime.bigint() - started) / 1e6;

// The value at percentile p (1 to 100) of the times, by nearest rank.
export function percentile(times, p) {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// The middle one of the times, or the mean of the middle two of an even count.
export function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const half = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}
