#pragma once

#include <cstdint>
#include <memory>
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

// The most threads a run may use: two for each CPU the thread library sees, and at least 8. More
// buy nothing (the work waits on the CPUs alone) and cost a stack and the memory of each thread:
// ten million end the process, and hundreds make a run under a sanitizer crawl.
[[nodiscard]] std::uint32_t most_job_threads();

// The job count of a run that asks for `asked` threads, or for none: a thread for each CPU; at
// most `most_job_threads()`. A process whose address space is capped (RLIMIT_AS, `ulimit -v`) runs
// on one thread whatever it asks for: every thread reserves room for its stack and its memory, and
// a thread that cannot be started ends the process rather than failing where memory is asked for.
[[nodiscard]] JobCount run_job_count(std::optional<JobCount> asked);

// Lets the thread library run the threads of `jobs` while it lives, and no more: without it, an
// arena of more threads than CPUs is cut down, with a warning of the library's own on standard
// error.
class JobThreadLimit {
 public:
  explicit JobThreadLimit(JobCount jobs);
  JobThreadLimit(const JobThreadLimit&) = delete;
  JobThreadLimit& operator=(const JobThreadLimit&) = delete;
  ~JobThreadLimit();

 private:
  struct Control;
  std::unique_ptr<Control> control_;
};
