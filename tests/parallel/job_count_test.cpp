#include "parallel/job_count.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Restricts the calling thread to some CPUs for a test's duration, then gives it back the ones
// it had.
class CpuRestriction {
 public:
  CpuRestriction() { EXPECT_EQ(sched_getaffinity(0, sizeof(original_), &original_), 0); }
  ~CpuRestriction() { sched_setaffinity(0, sizeof(original_), &original_); }
  CpuRestriction(const CpuRestriction&) = delete;
  CpuRestriction& operator=(const CpuRestriction&) = delete;

  // The CPUs the thread had at the start, in number order.
  [[nodiscard]] std::vector<int> original_cpus() const {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(static_cast<std::size_t>(cpu), &original_)) {
        cpus.push_back(cpu);
      }
    }
    return cpus;
  }

  // Lets the thread run on `cpus` only.
  void run_on(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) {
      CPU_SET(static_cast<std::size_t>(cpu), &set);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
  }

 private:
  cpu_set_t original_;
};

TEST(AvailableCpusTest, CountsTheCpusOfTheAffinityMask) {
  CpuRestriction restriction;
  const std::vector<int> cpus = restriction.original_cpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(available_cpus(), cpus.size());
  // The last ones first, so that a count taken from the highest CPU number would be wrong.
  for (std::size_t count = 1; count <= std::min<std::size_t>(cpus.size(), 3); ++count) {
    const std::vector<int> some(cpus.end() - static_cast<std::ptrdiff_t>(count), cpus.end());
    restriction.run_on(some);
    EXPECT_EQ(available_cpus(), count) << "CPUs from " << some.front();
    EXPECT_EQ(default_job_count(), JobCount{.threads = static_cast<std::uint32_t>(count)});
  }
}

}  // namespace

TEST(RunJobCountTest, TakesTheAskedCountUpToTheMostOrOneForEachCpuAndOneUnderAnAddressSpaceCap) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
  if (original.rlim_cur != RLIM_INFINITY) {
    GTEST_SKIP() << "the tests run with a capped address space";
  }
  EXPECT_EQ(run_job_count(JobCount{.threads = 3}), JobCount{.threads = 3});
  EXPECT_EQ(run_job_count(std::nullopt), default_job_count());
  // No more than a run may use: never below 8, nor two for each CPU.
  EXPECT_GE(most_job_threads(), 8U);
  EXPECT_GE(most_job_threads(), 2 * available_cpus());
  EXPECT_EQ(run_job_count(JobCount{.threads = 4'294'967'295}),
            JobCount{.threads = most_job_threads()});
  EXPECT_EQ(run_job_count(JobCount{.threads = most_job_threads()}),
            JobCount{.threads = most_job_threads()});
  // A cap far above what the tests use, lifted again at once.
  rlimit capped = original;
  capped.rlim_cur = rlim_t{1} << 62;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
  const JobCount under_cap = run_job_count(JobCount{.threads = 3});
  ASSERT_EQ(setrlimit(RLIMIT_AS, &original), 0);
  EXPECT_EQ(under_cap, JobCount{.threads = 1});
}
