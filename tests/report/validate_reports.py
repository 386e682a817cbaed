#!/usr/bin/env python3
"""Checks JSON reports against the report schema and against the text of the same run.

    validate_reports.py PROGRAM EXAMPLES_DIR SCHEMA
        runs check-prices, build-matrix and check-stations with --report on a copy of the
        example directory and checks the reports (the test suite's check);
    validate_reports.py --report REPORT --text TEXT SCHEMA
        checks the report REPORT of a build-matrix run whose standard output is in TEXT, such
        as that of a benchmark run.

Each report must be valid against the schema (JSON Schema 2020-12), and its counts must be the
ones the text gives: price files, loader errors, stored and kept prices; for build-matrix the
tolls, the skipped ones, each rebuilt toll's counts in order, the totals, and as many listed
prices as the text has lines for them (when it has them: --quiet leaves them out); for
check-stations the unmatched stations.

A report is read one toll at a time, so that one of millions of entries is never held whole:
each toll is validated, as the only toll of a report of the same command, against the parts of
the schema that concern tolls, and the rest of the report, with an empty toll list, against the
whole schema.
"""

import argparse
import json
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("skipped: this Python has no jsonschema module (Debian: python3-jsonschema)")
    sys.exit(77)  # the status CTest takes for a skipped test

VEHICLES = (("car", "Car        ", "Car"), ("motorcycle", "Motocycles ", "Motorcycle"))

# The lines of a toll in the report's layout: an object at depth 2 of the toll list.
TOLL_START = "    {\n"
TOLL_END = "    }"


def fail(message):
    sys.exit(message)


class Validators:
    def __init__(self, schema_path):
        with open(schema_path, encoding="utf-8") as file:
            schema = json.load(file)
        jsonschema.Draft202012Validator.check_schema(schema)
        self.report = jsonschema.Draft202012Validator(schema)
        # The schema without what it requires of a whole report: what it says of the command
        # and the tolls, those of the conditions on the command included, still holds.
        toll_schema = {key: value for key, value in schema.items()
                       if key not in ("required", "additionalProperties", "properties")}
        toll_schema["properties"] = {key: schema["properties"][key] for key in ("command", "tolls")}
        self.tolls = jsonschema.Draft202012Validator(toll_schema)


def check_valid(validator, document, where):
    problems = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
    for problem in problems:
        path = "/".join(str(part) for part in problem.absolute_path)
        print(f"{where}: at /{path}: {problem.message}", file=sys.stderr)
    if problems:
        fail(f"{where}: not valid against the schema")


def command_of(head_lines):
    for line in head_lines:
        found = re.match(r'^  "command": ("[^"]*"),$', line)
        if found:
            return json.loads(found.group(1))
    fail("no command before the first toll")


def read_report(path, validators):
    """Returns the report without its tolls, and a summary of each toll in order, every toll and
    the rest of the report being checked against the schema on the way."""
    head = []
    tolls = []  # see toll_summary
    toll_lines = None
    command = None
    with open(path, encoding="utf-8") as file:
        for line in file:
            if toll_lines is None:
                if line == TOLL_START:
                    toll_lines = [line]
                else:
                    head.append(line)
                continue
            toll_lines.append(line)
            if line.rstrip("\n").rstrip(",") == TOLL_END:
                toll = json.loads("".join(toll_lines).rstrip().rstrip(","))
                command = command or command_of(head)
                check_valid(validators.tolls, {"command": command, "tolls": [toll]},
                            f"{path}: toll {len(tolls) + 1}")
                tolls.append(toll_summary(toll))
                toll_lines = None
    if toll_lines is not None:
        fail(f"{path}: the last toll is not closed")
    report = json.loads("".join(head))
    check_valid(validators.report, report, path)
    return report, tolls


def toll_summary(toll):
    """The toll's id and unmatched stations, and for a rebuilt toll the counts of each vehicle
    class, its listed prices checked against them."""
    summary = {"toll_id": toll["toll_id"], "unmatched_stations": toll["unmatched_stations"],
               "rebuilt": toll["rebuilt"]}
    if not toll["rebuilt"]:
        return summary
    for key, _, _ in VEHICLES:
        vehicle = toll[key]
        for listed, count in (("obsolete_prices", "obsolete"), ("missing_prices", "missing")):
            if len(vehicle[listed]) != vehicle[count]:
                fail(f"toll {toll['toll_id']}: {len(vehicle[listed])} {listed}, {count} "
                     f"{vehicle[count]}")
        summary[key] = {"found": vehicle["found"], "obsolete": vehicle["obsolete"],
                        "missing": vehicle["missing"], "changed": len(vehicle["changed_prices"]),
                        "previous": vehicle["previous_matrix"]}
    return summary


def check(what, got, expected):
    if got != expected:
        fail(f"{what}: the report says {got!r}, the text {expected!r}")


def count_lines(pattern, text):
    return len(re.findall(pattern, text, re.M))


def check_prices_part(report, text):
    cars, motorcycles = map(int, re.search(r"Loaded (\d+) cars and (\d+) motorcycles", text).groups())
    check("stored", report["prices"]["stored"], {"car": cars, "motorcycle": motorcycles})
    check("files", len(report["prices"]["files"]), count_lines(r"^Loading .* -> year ", text))
    check("errors", len(report["prices"]["errors"]), count_lines(r"^\t", text))
    invalid_lines = count_lines(r"^Invalid price for ", text)
    if invalid_lines > 0:
        check("warnings of invalid prices",
              sum(w["text"].startswith("Invalid price for ") for w in report["prices"]["warnings"]),
              invalid_lines)


def check_build_part(report, tolls, text):
    totals = report["totals"]
    check("tolls", (totals["tolls"], len(tolls)),
          (int(re.search(r"containing (\d+) toll", text).group(1)),) * 2)
    check("skipped", (totals["skipped"], sum(not t["rebuilt"] for t in tolls)),
          (count_lines(r"^Skipping toll ", text),) * 2)
    check("rebuilt", totals["rebuilt"], totals["tolls"] - totals["skipped"])
    rebuilt = [t for t in tolls if t["rebuilt"]]
    for key, heading, line_class in VEHICLES:
        from_text = [tuple(map(int, c)) for c in re.findall(
            rf"^{heading}: Found (\d+) prices, (\d+) obsolete, (\d+) not found$", text, re.M)]
        from_report = [(t[key]["found"], t[key]["obsolete"], t[key]["missing"]) for t in rebuilt]
        check(f"{key} counts of each rebuilt toll", from_report, from_text)
        summed = tuple(sum(c[i] for c in from_text) for i in range(3))
        check(f"{key} totals", (totals[key]["found"], totals[key]["obsolete"],
                                totals[key]["missing"]), summed)
        check(f"{key} changed", totals[key]["changed"], sum(t[key]["changed"] for t in rebuilt))
        if any(t[key]["changed"] and not t[key]["previous"] for t in rebuilt):
            fail(f"{key}: changed prices without a previous matrix")
        # The per-price lines, unless --quiet left them out.
        obsolete_lines = count_lines(rf"^Price is obsolete \(from \d+\) for {line_class} ", text)
        missing_lines = count_lines(rf"^Unknown price for {line_class} ", text)
        if obsolete_lines + missing_lines > 0:
            check(f"{key} obsolete price lines", summed[1], obsolete_lines)
            check(f"{key} missing price lines", summed[2], missing_lines)
    return totals


def check_stations_part(report, tolls, text, build_tolls):
    check("stations report's unmatched stations", unmatched_part(tolls), unmatched_part(build_tolls))
    stations, with_unmatched = map(int, re.search(
        r"^Found (\d+) unmatched stations in (\d+) tolls$", text, re.M).groups())
    totals = report["totals"]
    check("unmatched stations", totals["unmatched_stations"], stations)
    check("tolls with unmatched stations", totals["tolls_with_unmatched"], with_unmatched)
    check("distinct unmatched stations",
          len({s["normal_form"] for t in tolls for s in t["unmatched_stations"]}),
          count_lines(r"^Unmatched station ", text))
    check("tolls listing unmatched stations", sum(bool(t["unmatched_stations"]) for t in tolls),
          with_unmatched)


def unmatched_part(tolls):
    return [(t["toll_id"], t["unmatched_stations"]) for t in tolls]


def run(program, args, work):
    result = subprocess.run([program, *args], cwd=work, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(args)}: exit status {result.returncode}\n{result.stderr}")
    return result.stdout


def check_examples(program, examples, validators):
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(examples, work, dirs_exist_ok=True)

        text = run(program, ["check-prices", "--report", "check.json"], work)
        report, tolls = read_report(f"{work}/check.json", validators)
        check_prices_part(report, text)
        check("kept", report["prices"]["kept"], int(re.search(r"nb-prices=(\d+)", text).group(1)))
        check("tolls", (report["tolls"], tolls), (None, []))

        # A year after the example's prices, so that some of them are obsolete.
        text = run(program, ["build-matrix", "tolls.json", "--year", "2026", "--report",
                             "build.json"], work)
        report, build_tolls = read_report(f"{work}/build.json", validators)
        check_prices_part(report, text)
        totals = check_build_part(report, build_tolls, text)
        # The example must show these kinds of finding, or the checks above prove little. (Its
        # tolls have no previous matrix of their size: changed prices are tested in
        # json_report_test.cpp and run_options_end_to_end_test.cpp.)
        for key, _, _ in VEHICLES:
            for count in ("found", "obsolete", "missing"):
                if totals[key][count] == 0:
                    fail(f"the example's build-matrix report has no {key} {count} prices")

        text = run(program, ["check-stations", "tolls.json", "--report", "stations.json"], work)
        report, tolls = read_report(f"{work}/stations.json", validators)
        check_prices_part(report, text)
        check_stations_part(report, tolls, text, build_tolls)
    print("check-prices, build-matrix and check-stations reports of the example are valid")


def check_given(report_path, text_path, validators):
    with open(text_path, encoding="utf-8") as file:
        text = file.read()
    report, tolls = read_report(report_path, validators)
    check_prices_part(report, text)
    totals = check_build_part(report, tolls, text)
    print(f"{report_path}: valid, {len(tolls)} tolls; its totals are the text's counts:")
    print(json.dumps(totals))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--report")
    parser.add_argument("--text")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    if args.report or args.text:
        if not (args.report and args.text and len(args.paths) == 1):
            parser.error("--report REPORT --text TEXT SCHEMA")
        check_given(args.report, args.text, Validators(args.paths[0]))
    else:
        if len(args.paths) != 3:
            parser.error("PROGRAM EXAMPLES_DIR SCHEMA")
        program, examples, schema_path = args.paths
        check_examples(program, examples, Validators(schema_path))


if __name__ == "__main__":
    main()
