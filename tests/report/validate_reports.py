#!/usr/bin/env python3
"""Checks the JSON reports of the example directory.

Runs check-prices, build-matrix and check-stations with --report on a copy of the example
directory, validates each report against the report schema (JSON Schema 2020-12), and checks that
its counts are the ones the text on standard output gives.

Usage: validate_reports.py PROGRAM EXAMPLES_DIR SCHEMA
"""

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


def run(program, args, work):
    result = subprocess.run([program, *args], cwd=work, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)}: exit status {result.returncode}\n{result.stderr}")
    return result.stdout


def load_valid(validator, path):
    with open(path, encoding="utf-8") as file:
        report = json.load(file)
    problems = sorted(validator.iter_errors(report), key=lambda e: list(e.absolute_path))
    for problem in problems:
        where = "/".join(str(part) for part in problem.absolute_path)
        print(f"{path}: at /{where}: {problem.message}", file=sys.stderr)
    if problems:
        sys.exit(f"{path}: not valid against the schema")
    return report


def check(what, got, expected):
    if got != expected:
        sys.exit(f"{what}: the report says {got!r}, the text {expected!r}")


def check_prices_part(report, text):
    cars, motorcycles = map(int, re.search(r"Loaded (\d+) cars and (\d+) motorcycles", text).groups())
    check("stored", report["prices"]["stored"], {"car": cars, "motorcycle": motorcycles})
    check("files", len(report["prices"]["files"]), len(re.findall(r"^Loading .* -> year ", text, re.M)))
    check("errors", len(report["prices"]["errors"]), len(re.findall(r"^\t", text, re.M)))
    check("warnings of invalid prices",
          sum(w["text"].startswith("Invalid price for ") for w in report["prices"]["warnings"]),
          len(re.findall(r"^Invalid price for ", text, re.M)))


def main():
    program, examples, schema_path = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(examples, work, dirs_exist_ok=True)

        text = run(program, ["check-prices", "--report", "check.json"], work)
        report = load_valid(validator, f"{work}/check.json")
        check_prices_part(report, text)
        check("kept", report["prices"]["kept"], int(re.search(r"nb-prices=(\d+)", text).group(1)))

        # A year after the example's prices, so that some of them are obsolete.
        text = run(program, ["build-matrix", "tolls.json", "--year", "2026", "--report",
                             "build.json"], work)
        report = load_valid(validator, f"{work}/build.json")
        build = report
        check_prices_part(report, text)
        totals = report["totals"]
        check("tolls", totals["tolls"], int(re.search(r"containing (\d+) toll", text).group(1)))
        check("skipped", totals["skipped"], len(re.findall(r"^Skipping toll ", text, re.M)))
        for key, heading, line_class in (("car", "Car        ", "Car"),
                                         ("motorcycle", "Motocycles ", "Motorcycle")):
            counts = re.findall(rf"^{heading}: Found (\d+) prices, (\d+) obsolete, (\d+) not found$",
                                text, re.M)
            found, obsolete, missing = (sum(int(c[i]) for c in counts) for i in range(3))
            check(f"{key} totals", (totals[key]["found"], totals[key]["obsolete"],
                                    totals[key]["missing"]), (found, obsolete, missing))
            listed = [t[key] for t in report["tolls"] if t[key] is not None]
            check(f"{key} obsolete prices", sum(len(v["obsolete_prices"]) for v in listed),
                  len(re.findall(rf"^Price is obsolete \(from \d+\) for {line_class} ", text, re.M)))
            check(f"{key} missing prices", sum(len(v["missing_prices"]) for v in listed),
                  len(re.findall(rf"^Unknown price for {line_class} ", text, re.M)))
            check(f"{key} changed", totals[key]["changed"],
                  sum(len(v["changed_prices"]) for v in listed))

        text = run(program, ["check-stations", "tolls.json", "--report", "stations.json"], work)
        report = load_valid(validator, f"{work}/stations.json")
        check_prices_part(report, text)
        check("stations report's unmatched stations", unmatched_part(report), unmatched_part(build))
        stations, tolls = map(int, re.search(r"^Found (\d+) unmatched stations in (\d+) tolls$",
                                             text, re.M).groups())
        totals = report["totals"]
        check("unmatched stations", totals["unmatched_stations"], stations)
        check("tolls with unmatched stations", totals["tolls_with_unmatched"], tolls)
        check("distinct unmatched stations",
              len({s["normal_form"] for t in report["tolls"] for s in t["unmatched_stations"]}),
              len(re.findall(r"^Unmatched station ", text, re.M)))
        check("tolls listing unmatched stations",
              sum(bool(t["unmatched_stations"]) for t in report["tolls"]), tolls)
    print("check-prices, build-matrix and check-stations reports of the example are valid")


def unmatched_part(report):
    return [(t["toll_id"], t["unmatched_stations"]) for t in report["tolls"]]


if __name__ == "__main__":
    main()
