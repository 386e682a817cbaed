# Timing helpers shared by the benchmark scripts; sourced, not run.

# Wall time of one run of the command on one core, in nanoseconds; its output goes to $1.
time_once() {
  local out="$1"
  shift
  local start end
  start=$(date +%s%N)
  taskset -c 0 "$@" >"$out"
  end=$(date +%s%N)
  echo $((end - start))
}

# The smaller of two times, where an empty first one stands for none yet.
fastest() {
  if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi
}
