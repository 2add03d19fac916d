#!/usr/bin/env python3
"""Raster plates of pages of half-transparent paint: how long `tarnwick
separate --render raster` takes beside Ghostscript's tiffsep device.

Each page is an A4 page of 3,000 panels of 40 points in process colours at
half opacity, painted on the page, in an isolated group, in a group that is
not isolated and in a knockout group. In the last two (and in an alpha soft
mask's drawing) the separation filter paints each half-transparent path in
a group of its own, so that it keeps its opacity: the figures show what that
costs beside the panels in an isolated group, where it is not needed.

This is a benchmark, not a test: it asserts nothing.

Usage: bench/transparent-pages.py [--build DIR] [--resolution DPI] [--runs N]
"""

import argparse
import importlib.util
import os
import pathlib
import random
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("make_fixtures", ROOT / "scripts" / "make-fixtures.py")
fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fixtures)

PANELS = 3000
A4 = (0, 0, 595, 842)


def panels():
    chance = random.Random(7)
    return "/GSHalf gs\n" + "\n".join(
        f"{chance.random():.2f} {chance.random():.2f} {chance.random():.2f} 0 k "
        f"{chance.uniform(20, 535):.1f} {chance.uniform(20, 782):.1f} 40 40 re f" for _ in range(PANELS))


def page_of_panels(group):
    """The panels on the page, or in a form of that transparency group."""
    writer = fixtures.FixtureWriter()
    if group is None:
        return writer.finish([fixtures.Page(panels(), media=A4)])
    writer.xobjects["FmPanels"] = writer.form(panels(), A4, f"/Group << /S /Transparency {group} >>")
    return writer.finish([fixtures.Page("/FmPanels Do", media=A4)])


DOCUMENTS = [
    ("on the page", None),
    ("isolated group", "/I true"),
    ("group", ""),
    ("knockout group", "/K true"),
]


def best_seconds(command, runs, cwd, environment=None):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, cwd=cwd, env=environment, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder holding tarnwick")
    parser.add_argument("--resolution", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3, help="the best of this many runs counts")
    options = parser.parse_args()
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    if not tarnwick.exists():
        raise SystemExit(f"{tarnwick} is not built")

    print(f"{PANELS} half-transparent panels on an A4 page at {options.resolution} dpi, best of {options.runs}")
    print(f"{'panels':<15}  {'tarnwick s':>10}  {'tiffsep s':>10}  {'ratio':>6}")
    with tempfile.TemporaryDirectory(prefix="tarnwick-transparent-bench-") as scratch:
        scratch = pathlib.Path(scratch)
        settings = scratch / "host.conf"
        settings.write_text("language = en\n")
        environment = dict(os.environ, TARNWICK_HOST_SETTINGS=str(settings))
        for label, group in DOCUMENTS:
            document = scratch / "Transparent.pdf"
            document.write_bytes(page_of_panels(group))
            ours = best_seconds([str(tarnwick), "separate", str(document), "--render", "raster", "--resolution",
                                 str(options.resolution), "--quiet", "--out", str(scratch)], options.runs, scratch,
                                environment)
            theirs = best_seconds(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep",
                                   f"-r{options.resolution}", f"-sOutputFile={scratch / 'tiffsep.tif'}",
                                   str(document)], options.runs, scratch)
            print(f"{label:<15}  {ours:10.2f}  {theirs:10.2f}  {ours / theirs:6.2f}")


if __name__ == "__main__":
    main()
