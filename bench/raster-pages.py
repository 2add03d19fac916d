#!/usr/bin/env python3
"""How many pages of real documents still get raster plates in the default
mode, and why; and how many objects are drawn as images inside vector
plates, and why.

Runs `tarnwick separate` (the default mode, the Black plate alone, which
decides as every plate does) on each PDF file given, or on every PDF file
under /usr/share/doc (gzip-compressed ones too), and tallies the report's
notices: "raster plates at ...: the page holds X" per page, "vector plates:
the object at ..., which holds X, drawn as an image ..." per object.

This is a benchmark, not a test: it asserts nothing.

Usage: bench/raster-pages.py [--build DIR] [PDF...]
"""

import argparse
import collections
import gzip
import json
import pathlib
import re
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

RASTER = re.compile(r"^raster plates at \d+ dpi: the page holds (.*?)(?:; --resolution \d+ for finer plates)?$")
OBJECT = re.compile(r"^vector plates: the object at .* pt, which holds (.*), drawn as an image at \d+ dpi$")


def documents(paths):
    if paths:
        return [pathlib.Path(p) for p in paths]
    found = sorted(pathlib.Path("/usr/share/doc").rglob("*.pdf")) + sorted(
        pathlib.Path("/usr/share/doc").rglob("*.pdf.gz"))
    return [p for p in found if p.is_file()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("pdf", nargs="*")
    options = parser.parse_args()
    program = options.build / "tarnwick"
    pages = 0
    raster_pages = collections.Counter()
    objects = collections.Counter()
    pages_with_objects = 0
    failed = []
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for number, document in enumerate(documents(options.pdf)):
            source = document
            if document.suffix == ".gz":
                source = work / f"document{number}.pdf"
                source.write_bytes(gzip.decompress(document.read_bytes()))
            folder = work / f"plates{number}"
            report = work / f"report{number}.json"
            run = subprocess.run([str(program), "separate", str(source), "-o", str(folder), "-q",
                                  "--plates", "Black", "--report", str(report)],
                                 capture_output=True, text=True)
            if run.returncode != 0 or not report.exists():
                failed.append(f"{document}: {run.stderr.strip()[:200]}")
                continue
            data = json.loads(report.read_text())
            document_pages = len({entry["page"] for entry in data.get("files", [])})
            pages += document_pages
            with_objects = set()
            for entry in data.get("notices", []):
                text = entry.get("notice", "")
                if match := RASTER.match(text):
                    raster_pages[match.group(1)] += 1
                elif match := OBJECT.match(text):
                    objects[match.group(1)] += 1
                    with_objects.add(entry.get("page"))
            pages_with_objects += len(with_objects)
            subprocess.run(["rm", "-rf", str(folder)], check=False)
            print(f"{document}: {document_pages} pages", flush=True)
    print(f"\n{pages} pages; {sum(raster_pages.values())} with raster plates; "
          f"{pages_with_objects} vector with {sum(objects.values())} objects drawn as images")
    print("\n| raster plates: the page holds | pages |\n|---|---:|")
    for reason, count in raster_pages.most_common():
        print(f"| {reason} | {count} |")
    print("\n| object drawn as an image: it holds | objects |\n|---|---:|")
    for reason, count in objects.most_common():
        print(f"| {reason} | {count} |")
    for failure in failed:
        print("failed:", failure)


if __name__ == "__main__":
    main()
