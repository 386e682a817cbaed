#include "parallel/job_count.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

namespace {

// Far more CPUs than any machine the program runs on has.
constexpr std::size_t most_cpus = std::size_t{1} << 16;

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

}  // namespace

std::uint32_t available_cpus() {
  // Not oneTBB's default concurrency: it reads the mask once, at its first use, and a mask
  // changed since is not counted.
  // The kernel refuses a set smaller than its own CPU mask: double the set until it fits.
  for (std::size_t cpus = CPU_SETSIZE; cpus <= most_cpus; cpus *= 2) {
    const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
    if (set == nullptr) {
      return 1;
    }
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    if (sched_getaffinity(0, size, set.get()) == 0) {
      return static_cast<std::uint32_t>(std::max(1, CPU_COUNT_S(size, set.get())));
    }
    if (errno != EINVAL) {
      return 1;
    }
  }
  return 1;
}

JobCount default_job_count() { return JobCount{.threads = available_cpus()}; }

std::uint32_t most_job_threads() {
  // Far below the 256 threads that oneTBB starts on any machine.
  constexpr std::uint32_t at_least = 8;
  const auto cpus = static_cast<std::uint32_t>(std::max(tbb::info::default_concurrency(), 1));
  return std::max(at_least, 2 * cpus);
}

JobCount run_job_count(std::optional<JobCount> asked) {
  rlimit address_space{};
  if (::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
    return JobCount{};
  }
  const JobCount jobs = asked.value_or(default_job_count());
  return JobCount{.threads = std::clamp<std::uint32_t>(jobs.threads, 1, most_job_threads())};
}

// Built in place: a global_control that is copied or moved is no longer the one the library
// counts.
struct JobThreadLimit::Control {
  explicit Control(std::uint32_t threads)
      : parallelism(tbb::global_control::max_allowed_parallelism, threads) {}
  tbb::global_control parallelism;
};

JobThreadLimit::JobThreadLimit(JobCount jobs)
    : control_(std::make_unique<Control>(std::max<std::uint32_t>(jobs.threads, 1))) {}

JobThreadLimit::~JobThreadLimit() = default;
