#!/usr/bin/env python3
"""Times `tarnwick separate` against Ghostscript doing the same work alone.

For documents of 10 and 200 pages (the sample flyer repeated), it runs
  - tarnwick: every plate of every page, separated and converted to PDF;
  - Ghostscript: its tiffsep device (every page's separations) followed by
    pdfwrite of the document, at the same resolution;
and reports the wall time of each, their ratio, and each one's peak memory
(the largest resident set of the process, for Ghostscript of its two runs).

This is a benchmark, not a test: it asserts nothing.

Usage: bench/tarnwick-vs-ghostscript.py [--build DIR] [--resolution DPI] [--pages N ...]
"""

import argparse
import pathlib
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLE = ROOT / "samples" / "Flyer.pdf"
SAMPLE_PAGES = 2


def measure(command, cwd):
    """Wall seconds and peak resident megabytes of one command run alone."""
    # A fresh interpreter per run, so that the peak belongs to this command.
    probe = (
        "import resource, subprocess, sys, time\n"
        "start = time.monotonic()\n"
        "status = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "elapsed = time.monotonic() - start\n"
        "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024\n"
        "print(status, elapsed, peak)\n"
    )
    result = subprocess.run([sys.executable, "-c", probe, *command], cwd=cwd, capture_output=True, text=True,
                            check=True)
    status, elapsed, peak = result.stdout.split()
    if int(status) != 0:
        raise SystemExit(f"failed ({status}): {' '.join(map(str, command))}")
    return float(elapsed), float(peak)


def make_document(pages, folder):
    document = folder / f"Flyer-{pages}.pdf"
    copies = []
    for _ in range(pages // SAMPLE_PAGES):
        copies += [str(SAMPLE), f"1-{SAMPLE_PAGES}"]
    subprocess.run(["qpdf", "--empty", "--pages", *copies, "--", str(document)], check=True)
    return document


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder holding tarnwick")
    parser.add_argument("--resolution", type=int, default=300)
    parser.add_argument("--pages", type=int, nargs="+", default=[10, 200])
    options = parser.parse_args()

    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    if not tarnwick.exists():
        raise SystemExit(f"{tarnwick} is not built")
    dpi = options.resolution

    print(f"resolution {dpi} dpi")
    print(f"{'pages':>5}  {'tarnwick s':>10}  {'gs s':>8}  {'ratio':>6}  {'tarnwick MB':>11}  {'gs MB':>7}")
    with tempfile.TemporaryDirectory(prefix="tarnwick-bench-") as scratch:
        scratch = pathlib.Path(scratch)
        for pages in options.pages:
            document = make_document(pages, scratch)
            ours = scratch / f"tarnwick-{pages}"
            theirs = scratch / f"gs-{pages}"
            ours.mkdir()
            theirs.mkdir()

            tarnwick_time, tarnwick_peak = measure(
                [str(tarnwick), "separate", str(document), "--out", str(ours), "--resolution", str(dpi), "--quiet"],
                scratch)
            separate_time, separate_peak = measure(
                ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep", f"-r{dpi}",
                 f"-sOutputFile={theirs}/page%04d.tif", str(document)], scratch)
            convert_time, convert_peak = measure(
                ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                 f"-sOutputFile={theirs}/document.pdf", str(document)], scratch)
            gs_time = separate_time + convert_time
            gs_peak = max(separate_peak, convert_peak)
            print(f"{pages:>5}  {tarnwick_time:>10.2f}  {gs_time:>8.2f}  {tarnwick_time / gs_time:>6.2f}  "
                  f"{tarnwick_peak:>11.1f}  {gs_peak:>7.1f}", flush=True)
            shutil.rmtree(ours)
            shutil.rmtree(theirs)


if __name__ == "__main__":
    main()
