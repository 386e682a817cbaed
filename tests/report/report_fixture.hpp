#pragma once

// A run with a finding of every kind, twice over: as the files of a working directory, and as
// the findings that a run over them hands to the reports. The report tests render the findings;
// the test of run_command checks that a run over the files finds the same.

#include "report/report.hpp"

// A price directory "in" with a finding of every kind, and a toll file "tolls.json" of a rebuilt
// toll, with previous matrices, and a skipped one with unmatched stations: OUEST, which only an
// invalid line names, and SUD EST.
void write_report_fixture();

// build-matrix over the fixture, judging by 2025 and writing out/rebuilt.json, on `threads`.
[[nodiscard]] RunOptions fixture_build_run(std::uint32_t threads = 1);
// check-stations over the fixture.
[[nodiscard]] RunOptions fixture_check_stations_run();

// How the tolls reach a report: as they are checked, or rendered ahead first.
enum class TollHandOver : std::uint8_t { Checked, PreparedAhead };

// Hands `report` everything a run of `run` (one of the two above) over the fixture finds, from
// `run_started` to `run_finished`, in the order the run finds it.
void hand_over_fixture_run(Report& report, const RunOptions& run,
                           TollHandOver tolls = TollHandOver::Checked);
