#!/usr/bin/env bash
# Builds the benchmarks (optimised, no tests) in build-bench and runs them:
#   tools/bench.sh [--quick] [--repetitions N] [--flood-datagrams N]
# DecoderBenchmarks: per-datagram decoder costs and the ratio full decode / raw JSON parse
# (medians of N repetitions). ReceiverBenchmarks: loopback end-to-end rates, send-to-push
# latency, a bare receive loop, idle CPU, shutdown time and the flood.
# Figures taken while the machine is busy elsewhere are noisy: the load average is printed
# first; repeat on a quiet machine before quoting them.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=9
quick=()
flood=()
while (($#)); do
  case $1 in
    --quick) quick=(--quick); repetitions=3 ;;
    --repetitions) repetitions=$2; shift ;;
    --flood-datagrams) flood=(--flood-datagrams "$2"); shift ;;
    *) echo "usage: $0 [--quick] [--repetitions N] [--flood-datagrams N]" >&2; exit 2 ;;
  esac
  shift
done

bash tools/build.sh bench

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# Repetitions interleaved at random, so that the parse and the decode are timed across the same
# moments of a shared machine and their ratio compares like with like.
build-bench/bin/DecoderBenchmarks --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 --benchmark_color=false
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
build-bench/bin/ReceiverBenchmarks "${quick[@]}" "${flood[@]}"
