# Helpers shared by the benchmark scripts; sourced, not run.

# The options of scripts/bench-prices and scripts/bench-build-matrix. Sets `size` (large or
# medium), `runs`, `cpus` (a CPU list for taskset -c, empty for all the CPUs the process may use),
# `variants`, the extra arguments of trel-toll-tool for each line of the comparison (one empty
# variant, the program as it is, when none is given), and `programs`, for each variant the
# program that runs it: empty for the program just built, another one's path for --baseline.
parse_bench_options() {
  local usage="usage: $0 [--size large|medium] [--runs N] [--cpus LIST] [--args 'ARGS']... [--baseline PROGRAM]..."
  size=large
  runs="$1"
  shift
  cpus=""
  variants=()
  programs=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size="$2" ;;
      --runs) runs="$2" ;;
      --cpus) cpus="$2" ;;
      --args)
        variants+=("$2")
        programs+=("")
        ;;
      --baseline)
        variants+=("")
        programs+=("$(realpath "$2")")
        ;;
      -h | --help)
        echo "$usage"
        exit 0
        ;;
      *)
        echo "$usage" >&2
        exit 64
        ;;
    esac
    if [ $# -lt 2 ]; then
      echo "$usage" >&2
      exit 64
    fi
    shift 2
  done
  if [ "$size" != large ] && [ "$size" != medium ]; then
    echo "$usage" >&2
    exit 64
  fi
  if [ ${#variants[@]} -eq 0 ] || [ -n "${programs[0]}" ]; then
    # The program just built always comes first: the others are compared with it.
    variants=("" "${variants[@]}")
    programs=("" "${programs[@]}")
  fi
}

# Runs the command on the CPUs of `cpus`, or wherever the system puts it when that is empty.
pinned() {
  if [ -n "$cpus" ]; then
    taskset -c "$cpus" "$@"
  else
    "$@"
  fi
}

# What the CPUs of the runs are, for the report.
cpus_label() {
  if [ -n "$cpus" ]; then
    echo "$cpus (taskset -c)"
  else
    echo "all the process may use ($(nproc))"
  fi
}

# The name of variant $1 (its index) in the report.
variant_label() {
  if [ -n "${programs[$1]}" ]; then
    echo "baseline #$1"
  elif [ -n "${variants[$1]}" ]; then
    echo "${variants[$1]}"
  else
    echo "(no extra arguments)"
  fi
}

# A line naming the program of each baseline, for the report.
print_baselines() {
  local i
  for i in "${!programs[@]}"; do
    if [ -n "${programs[i]}" ]; then
      printf 'baseline #%d:   %s\n' "$i" "${programs[i]}"
    fi
  done
}

# The program that runs variant $1 (its index): the one just built unless it is a baseline.
variant_program() {
  if [ -n "${programs[$1]}" ]; then echo "${programs[$1]}"; else echo "$tool"; fi
}

# Wall time of one run of the command on the CPUs of `cpus`, in nanoseconds; its output goes
# to $1. Fails when the command does, so that `t=$(time_once ...)` ends the script. What earlier
# runs wrote is put on disk first: a run that follows one with a large standard output (build-
# matrix prints over a GB) would otherwise pay for its writeback, and the order of the variants
# would decide their figures.
time_once() {
  local out="$1"
  shift
  local start end status=0
  sync
  start=$(date +%s%N)
  pinned "$@" >"$out" || status=$?
  end=$(date +%s%N)
  if [ "$status" -ne 0 ]; then
    echo "$0: exit status $status from: $*" >&2
    return 1
  fi
  echo $((end - start))
}

# Peak resident memory of one run of the command on the CPUs of `cpus`, in KiB.
peak_kb() {
  pinned /usr/bin/time -v -o peak.time "$@" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' peak.time
}

# The smaller of two times, where an empty first one stands for none yet.
fastest() {
  if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi
}

# Builds the release binaries and writes the price directory of `size` into bench/work/$size/,
# unless the generator has not changed since it was written last.
generate_prices() {
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  mkdir -p "bench/work/$size"
  if [ ! -f "bench/work/$size/stations.txt" ] ||
    [ build/release/generate_prices -nt "bench/work/$size/stations.txt" ]; then
    build/release/generate_prices "bench/work/$size" "$size" >/dev/null
  fi
}
