# Helpers shared by the benchmark scripts; sourced, not run.

# The options of scripts/bench-prices, scripts/bench-build-matrix and scripts/bench-check-stations
# (--previous is for bench-build-matrix alone). Sets `size` (large or medium), `shape` (networks,
# the default, spellings, many-files, or all: see bench/generate_prices.cpp), `previous` (true
# with --previous), `runs`, `cpus` (a CPU list for taskset -c, empty for all the CPUs the process
# may use), `variants`, the extra arguments of trel-toll-tool for each line of the comparison (one
# empty variant, the program as it is, when none is given), `programs`, for each variant the
# program that runs it: empty for the program just built, another one's path for --baseline
# (whose value is the program and the variant's extra arguments, if any, in one word), and
# `options_but_shape`, the options given but --shape, for run_each_shape.
parse_bench_options() {
  local usage="usage: $0 [--size large|medium] [--shape networks|spellings|many-files|all] [--previous] [--runs N] [--cpus LIST] [--args 'ARGS']... [--baseline 'PROGRAM [ARGS]']..."
  size=large
  shape=networks
  previous=false
  runs="$1"
  shift
  cpus=""
  variants=()
  programs=()
  options_but_shape=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --previous ]; then
      previous=true
      options_but_shape+=("$1")
      shift
      continue
    fi
    case "$1" in
      --size) size="$2" ;;
      --shape) shape="$2" ;;
      --runs) runs="$2" ;;
      --cpus) cpus="$2" ;;
      --args)
        variants+=("$2")
        programs+=("")
        ;;
      --baseline)
        # The program, then the extra arguments of its variant, if any.
        local words
        read -r -a words <<<"$2"
        programs+=("$(realpath "${words[0]}")")
        variants+=("${words[*]:1}")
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
    if [ "$1" != --shape ]; then
      options_but_shape+=("$1" "$2")
    fi
    shift 2
  done
  if [ "$size" != large ] && [ "$size" != medium ]; then
    echo "$usage" >&2
    exit 64
  fi
  case "$shape" in
    networks | spellings | many-files | all) ;;
    *)
      echo "$usage" >&2
      exit 64
      ;;
  esac
  if [ ${#variants[@]} -eq 0 ] || [ -n "${programs[0]}" ]; then
    # The program just built always comes first: the others are compared with it.
    variants=("" "${variants[@]}")
    programs=("" "${programs[@]}")
  fi
}

# With --shape all, runs the script ($0) once for each shape with the other options given, and
# ends.
run_each_shape() {
  if [ "$shape" != all ]; then
    return 0
  fi
  local each
  for each in networks spellings many-files; do
    echo "shape:         $each"
    "$0" --shape "$each" "${options_but_shape[@]}"
    echo
  done
  exit 0
}

# The inputs' folder of `size` and `shape`: bench/work/SIZE for the networks shape, as before
# there were others, bench/work/SHAPE-SIZE for the others.
bench_work() {
  if [ "${shape:-networks}" = networks ]; then
    echo "bench/work/$size"
  else
    echo "bench/work/$shape-$size"
  fi
}

# The input's name in the reports: the size, and the shape unless it is networks.
input_label() {
  if [ "${shape:-networks}" = networks ]; then
    echo "$size"
  else
    echo "$shape $size"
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
    echo "baseline #$1${variants[$1]:+ ${variants[$1]}}"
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

# Builds the release binaries and writes the price directory of `size` and `shape` into
# $(bench_work), unless the generator has not changed since it was written last.
generate_prices() {
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  local work
  work=$(bench_work)
  mkdir -p "$work"
  if [ ! -f "$work/stations.txt" ] || [ build/release/generate_prices -nt "$work/stations.txt" ]; then
    build/release/generate_prices "$work" "$size" "${shape:-networks}" >/dev/null
  fi
}

# Writes $(bench_work)/build-tolls.json, the toll file of `size` whose tolls run along the
# networks of the price directory, unless it is newer than its generator and the station list.
generate_tolls() {
  local work
  work=$(bench_work)
  if [ ! -f "$work/build-tolls.json" ] || [ build/release/generate_toll_file -nt "$work/build-tolls.json" ] ||
    [ "$work/stations.txt" -nt "$work/build-tolls.json" ]; then
    # Under another name until it is whole, so that a failed run leaves none that looks new.
    build/release/generate_toll_file "$work/build-tolls.json.part" "$size" "$work/stations.txt"
    mv "$work/build-tolls.json.part" "$work/build-tolls.json"
  fi
}

# Writes $(bench_work)/previous-tolls.json, the same tolls with last year's matrices, unless it is
# newer than its generator and build-tolls.json: build-matrix (the program just built) rebuilds
# the tolls first, and the generator makes last year's matrices from the prices it found.
generate_previous_tolls() {
  local work tool="$PWD/build/release/trel-toll-tool"
  work=$(bench_work)
  if [ ! -f "$work/previous-tolls.json" ] ||
    [ build/release/generate_toll_file -nt "$work/previous-tolls.json" ] ||
    [ "$work/build-tolls.json" -nt "$work/previous-tolls.json" ]; then
    (cd "$work" && "$tool" build-matrix build-tolls.json --quiet -o rebuilt-tolls.json >/dev/null)
    build/release/generate_toll_file "$work/previous-tolls.json.part" "$size" "$work/stations.txt" \
      --previous "$work/rebuilt-tolls.json"
    rm "$work/rebuilt-tolls.json"
    mv "$work/previous-tolls.json.part" "$work/previous-tolls.json"
  fi
}
