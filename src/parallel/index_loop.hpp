#pragma once

#include <cstddef>
#include <functional>

#include "parallel/job_count.hpp"

// Calls `visit(i)` for every index i from 0 up to `count`, once each, side by side on the
// threads of `jobs` (the calling one among them; it alone with one thread or none), in no
// particular order.
void for_each_index(JobCount jobs, std::size_t count,
                    const std::function<void(std::size_t)>& visit);
