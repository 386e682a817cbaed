#!/usr/bin/env python3
"""Opens the HTML view of a run in headless Chromium and checks what the browser made of it.

The page is the view of build-matrix on a copy of the example (--examples), run by --tool in a
fresh directory with obsolescence judged by 2026, so that the example's prices of 2024 are
obsolete and those of 2026 are not. Chromium then loads it from disk twice: once to dump the DOM after load, with a net log and the
console on standard error, and once for a screenshot. The checks, on the DOM: the tolls table
has its rows, every heat map has one cell per pair of stations, the Car cell of a known missing
pair and of a known obsolete pair have their colours, and the policy that forbids loading
anything is there; on the log: the page asked for nothing over the network and broke no rule of
its policy. The same network check runs on a page that does load an image, so that a check that
can see nothing fails.

The screenshot, the DOM, the net log and the page are kept in --artifacts. Chromium is found on
PATH as `chromium`, or given by the CHROMIUM environment variable.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser
from pathlib import Path

MISSING_FILL = "#d7191c"
OBSOLETE_FILL = "url(#obsolete-hatch)"
OBSOLETE_GROUND = "#fdb863"
POLICY = "default-src 'none'; style-src 'unsafe-inline'"
# The example's run: its tolls, the rebuilt ones (all drawn, the toll file being small), and
# pairs by toll: a Car price that no price file gives, and one from 2024; and a station that no
# price file knows, which each heat map of its toll marks on its row and its column label.
TOLLS = 8
DRAWN_TOLLS = 7
MISSING_PAIR = ("A7 Lyon - Valence", "CHANAS → LYON")
OBSOLETE_PAIR = ("A43 Lyon - Bourgoin", "LYON → L ISLE D ABEAU")
UNMATCHED_STATION = ("A7 Valence - Orange", "AVIGNON NORD")

VOID_ELEMENTS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                 "source", "track", "wbr"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = dict(attrs)
        self.parent = parent
        self.children = []
        self.texts = []

    def text(self):
        """The node's text, without the marks FSI and PDI that isolate names in hover texts."""
        text = "".join(self.texts) + "".join(child.text() for child in self.children)
        return text.replace("\u2068", "").replace("\u2069", "")

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find_all(self, tag, **attrs):
        return [node for node in self.walk() if node.tag == tag and
                all(node.attrs.get(key.replace("_", "-")) == value
                    for key, value in attrs.items())]

    def has_class(self, name):
        return name in self.attrs.get("class", "").split()


class TreeBuilder(HTMLParser):
    """The DOM as Chromium serialised it: every element closed, or void."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        if tag not in VOID_ELEMENTS:
            self.current = node

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Node(tag, attrs, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        self.current.texts.append(data)


def parse_dom(text):
    builder = TreeBuilder()
    builder.feed(text)
    builder.close()
    return builder.root


def find_chromium():
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not chromium:
        sys.exit("check_html_view: chromium not found: install Debian's chromium package "
                 "(scripts/install-deps chromium) or set CHROMIUM")
    return chromium


def run_chromium(chromium, work, url, *actions):
    """Runs headless Chromium on `url` with a fresh profile; returns its standard output and
    standard error."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}",
               # Nothing that the browser asks for resolves: the run stays on this machine.
               "--host-resolver-rules=MAP * ~NOTFOUND",
               "--enable-logging=stderr", "--v=0", *actions, url]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
    result = subprocess.run(command, capture_output=True, text=True, timeout=180)
    if result.returncode != 0:
        sys.exit(f"check_html_view: chromium failed ({result.returncode}):\n{result.stderr}")
    return result.stdout, result.stderr


def page_requests(net_log_path):
    """The URLs that documents asked the network for. Requests that the browser makes on its own
    (updates, accounts) have no initiator; those of a page have its origin, "null" for a file."""
    text = Path(net_log_path).read_text()
    try:
        log = json.loads(text)
    except json.JSONDecodeError:
        # A log that the browser did not close: its events up to the last complete one.
        log = json.loads(text[:text.rindex("}") + 1].rstrip(",") + "]}")
    event_types = {number: name for name, number in log["constants"]["logEventTypes"].items()}
    urls = []
    for event in log["events"]:
        params = event.get("params", {})
        if (event_types.get(event["type"]) == "URL_REQUEST_START_JOB" and "url" in params and
                params.get("initiator") != "not an origin"):
            urls.append(params.get("url"))
    return urls


def make_page(options, work):
    example = work / "example"
    shutil.copytree(options.examples, example)
    subprocess.run([options.tool, "build-matrix", "tolls.json", "--year", "2026", "--html",
                    "view.html"], cwd=example, check=True, stdout=subprocess.DEVNULL)
    return example / "view.html"


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition


def toll_section(dom, toll_id):
    for section in dom.find_all("section"):
        if section.has_class("toll") and any(h3.text() == toll_id for h3 in section.find_all("h3")):
            return section
    return None


def car_cell(dom, pair):
    """The rect of the Car heat map of toll `pair[0]` whose hover text is for stations `pair[1]`."""
    section = toll_section(dom, pair[0])
    if section is None:
        return None
    for svg in section.find_all("svg", data_vehicle="Car"):
        for rect in svg.find_all("rect"):
            titles = [child for child in rect.children if child.tag == "title"]
            if titles and titles[0].text().startswith(pair[1] + ":"):
                return rect
    return None


def check_dom(dom, checks):
    policies = [meta.attrs.get("content") for meta in dom.find_all("meta")
                if meta.attrs.get("http-equiv", "").lower() == "content-security-policy"]
    checks.expect(policies == [POLICY], f"the page's policy is {policies}, not [{POLICY!r}]")
    checks.expect(not dom.find_all("script"), "the page has a script")

    tables = dom.find_all("table", id="toll-table")
    if checks.expect(len(tables) == 1, "no toll table"):
        rows = [row for body in tables[0].find_all("tbody") for row in body.find_all("tr")]
        checks.expect(len(rows) == TOLLS, f"the toll table has {len(rows)} rows, not {TOLLS}")

    maps = [svg for svg in dom.find_all("svg") if svg.has_class("heatmap")]
    checks.expect(len(maps) == 2 * DRAWN_TOLLS, f"{len(maps)} heat maps, not {2 * DRAWN_TOLLS}")
    for svg in maps:
        stations = int(svg.attrs.get("data-stations", "0"))
        cells = [group for group in svg.find_all("g") if group.has_class("cells")]
        rects = [node for node in cells[0].children if node.tag == "rect"] if cells else []
        checks.expect(stations > 0 and len(rects) == stations * stations,
                      f"a {svg.attrs.get('data-vehicle')} heat map of {stations} stations has "
                      f"{len(rects)} cells")

    missing = car_cell(dom, MISSING_PAIR)
    if checks.expect(missing is not None, f"no Car cell {MISSING_PAIR}"):
        checks.expect(missing.attrs.get("fill") == MISSING_FILL,
                      f"the missing cell {MISSING_PAIR} is {missing.attrs.get('fill')}")
        checks.expect(missing.text().endswith(": missing"), f"hover text {missing.text()!r}")
    obsolete = car_cell(dom, OBSOLETE_PAIR)
    if checks.expect(obsolete is not None, f"no Car cell {OBSOLETE_PAIR}"):
        checks.expect(obsolete.attrs.get("fill") == OBSOLETE_FILL,
                      f"the obsolete cell {OBSOLETE_PAIR} is {obsolete.attrs.get('fill')}")
        checks.expect(" obsolete (2024, 2024-1,2,3,4.tsv)" in obsolete.text(),
                      f"hover text {obsolete.text()!r}")
    section = toll_section(dom, UNMATCHED_STATION[0])
    labels = [[text.text() for text in svg.find_all("text") if text.has_class("unmatched")]
              for svg in (section.find_all("svg", data_vehicle="Car") +
                          section.find_all("svg", data_vehicle="Motorcycle"))] if section else []
    checks.expect(labels == [["✗ " + UNMATCHED_STATION[1]] * 2] * 2,
                  f"the unmatched labels of {UNMATCHED_STATION[0]} are {labels}")
    patterns = dom.find_all("pattern", id="obsolete-hatch")
    ground = [rect.attrs.get("fill") for rect in patterns[0].find_all("rect")] if patterns else []
    checks.expect(ground[:1] == [OBSOLETE_GROUND], f"the obsolete hatching is {ground}")


def check_log(stderr, checks):
    for line in stderr.splitlines():
        checks.expect("Content Security Policy" not in line and ":CONSOLE" not in line,
                      f"the browser's console says: {line}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True, help="the trel-toll-tool program")
    parser.add_argument("--examples", required=True, help="the example working directory")
    parser.add_argument("--artifacts", required=True, help="where the screenshot and logs go")
    parser.add_argument("--window-size", default="1280,2000",
                        help="the screenshot's width and height in pixels (default 1280,2000)")
    options = parser.parse_args()
    options.tool = os.path.abspath(options.tool)
    options.examples = os.path.abspath(options.examples)
    chromium = find_chromium()
    artifacts = Path(options.artifacts)
    artifacts.mkdir(parents=True, exist_ok=True)
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="html-view-") as scratch:
        work = Path(scratch)
        page = make_page(options, work)
        shutil.copy(page, artifacts / "view.html")
        url = page.resolve().as_uri()

        net_log = artifacts / "net-log.json"
        dom_text, stderr = run_chromium(chromium, work, url, f"--log-net-log={net_log}",
                                        "--dump-dom")
        (artifacts / "dom.html").write_text(dom_text)
        (artifacts / "console.txt").write_text(stderr)
        check_dom(parse_dom(dom_text), checks)
        requests = page_requests(net_log)
        checks.expect(not requests, f"the page asked the network for {requests}")
        check_log(stderr, checks)

        screenshot = artifacts / "view.png"
        run_chromium(chromium, work, url, f"--screenshot={screenshot}",
                     f"--window-size={options.window_size}", "--hide-scrollbars")
        checks.expect(screenshot.exists() and screenshot.stat().st_size > 0, "no screenshot")

        # The network check must see a page's request when there is one.
        probe = work / "probe.html"
        probe.write_text('<!DOCTYPE html><title>probe</title><img src="http://127.0.0.1:9/x.png">')
        probe_log = work / "probe-net-log.json"
        run_chromium(chromium, work, probe.as_uri(), f"--log-net-log={probe_log}", "--dump-dom")
        checks.expect(page_requests(probe_log) == ["http://127.0.0.1:9/x.png"],
                      f"the network check saw {page_requests(probe_log)} for a page with an image")

    for failure in checks.failures:
        print(f"check_html_view: {failure}", file=sys.stderr)
    if checks.failures:
        return 1
    print(f"check_html_view: the page passed in Chromium; screenshot {screenshot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
