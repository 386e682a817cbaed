#include "parallel/job_count.hpp"

#include <sched.h>
#include <sys/resource.h>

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

JobCount run_job_count(std::optional<JobCount> asked) {
  rlimit address_space{};
  if (::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
    return JobCount{};
  }
  return asked.value_or(default_job_count());
}
