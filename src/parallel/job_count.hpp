#pragma once

#include <cstdint>
#include <optional>

// How many threads a run uses. One runs everything on the calling thread, as a run always did;
// the output is the same for every count.
struct JobCount {
  std::uint32_t threads = 1;
  bool operator==(const JobCount&) const = default;
};

// The number of CPUs the calling thread may run on (at the start of the program, those of the
// process), from its affinity mask; 1 when the mask cannot be read.
[[nodiscard]] std::uint32_t available_cpus();

// The job count of a run that asks for none: a thread for each CPU the process may run on.
[[nodiscard]] JobCount default_job_count();

// The job count of a run that asks for `asked` threads, or for none: a thread for each CPU. A
// process whose address space is capped (RLIMIT_AS, `ulimit -v`) runs on one thread whatever it
// asks for: every thread reserves room for its stack and its memory, and a thread that cannot
// be started ends the process rather than failing where memory is asked for.
[[nodiscard]] JobCount run_job_count(std::optional<JobCount> asked);
