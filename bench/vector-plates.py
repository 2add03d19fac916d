#!/usr/bin/env python3
"""Vector plates against raster plates and against tiffsep, side by side.

For each document (the sample flyer, and one A4 page of vector artwork: a
page of small text over a rosette of stroked circles), in one run:
  - tarnwick separate --render vector (every plate; the resolution does not
    change a vector plate), and in the default mode;
  - tarnwick separate --render raster at 300 and at 2400 dpi;
  - Ghostscript's tiffsep device at 300 and at 2400 dpi;
  - every plate with --marks all, and screened at 150 lpi (--screen);
  - the default mode and raster plates at each resolution again with
    --marks all, for what the printer's marks cost;
and reports each one's wall time, peak memory and the bytes it wrote (the
plate PDFs; tiffsep's separations as its TIFF files). Last, 20 pages of the
artwork in raster mode at 2400 dpi, their pages separated ahead on every
core: the time and the peak memory of a long job at a platesetter's
resolution.

This is a benchmark, not a test: it asserts nothing.

Usage: bench/vector-plates.py [--build DIR] [--resolutions DPI ...]
"""

import argparse
import importlib.util
import os
import pathlib
import shutil
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLE = ROOT / "samples" / "Flyer.pdf"
SCREEN_RULING = 150  # lines per inch

_spec = importlib.util.spec_from_file_location("against", ROOT / "bench" / "tarnwick-vs-ghostscript.py")
against = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(against)
measure = against.measure


def artwork(path, pages=1):
    """A4 pages of vector artwork in black and cyan, as a PDF file."""
    content = "0 0 0 1 k BT /F1 9 Tf 11 TL 40 800 Td\n"
    for line in range(68):
        content += f"(Line {line}: the quick brown fox jumps over the lazy dog, then back again across the valley) '\n"
    content += "ET 1 0 0 0 K 0.5 w\n"
    for circle in range(36):
        content += (f"q 1 0 0 1 297 421 cm {circle * 10} 0 0 1 0 0 cm 200 0 m 200 110 110 200 0 200 c "
                    "-110 200 -200 110 -200 0 c -200 -110 -110 -200 0 -200 c 110 -200 200 -110 200 0 c h S Q\n")
    against.write_pdf(path, [(content, {})] * pages)
    return path


def folder_bytes(folder):
    return sum(path.stat().st_size for path in folder.iterdir())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder holding tarnwick")
    parser.add_argument("--resolutions", type=int, nargs="+", default=[300, 2400])
    options = parser.parse_args()
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    if not tarnwick.exists():
        raise SystemExit(f"{tarnwick} is not built")

    print(f"{'document':<10}  {'plates':<22}  {'seconds':>8}  {'peak MB':>8}  {'bytes':>12}  {'vs vector':>9}")
    with tempfile.TemporaryDirectory(prefix="tarnwick-vector-bench-") as scratch:
        scratch = pathlib.Path(scratch)
        documents = [SAMPLE, artwork(scratch / "Artwork.pdf")]
        for document in documents:
            runs = [("tarnwick vector", [str(tarnwick), "separate", str(document), "--render", "vector", "--quiet",
                                          "--out"]),
                    ("tarnwick default", [str(tarnwick), "separate", str(document), "--quiet", "--out"])]
            for dpi in options.resolutions:
                runs.append((f"tarnwick raster {dpi}", [str(tarnwick), "separate", str(document), "--render",
                                                        "raster", "--resolution", str(dpi), "--quiet", "--out"]))
                runs.append((f"tiffsep {dpi}", ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep",
                                                f"-r{dpi}", "-sOutputFile=%FOLDER%/page%04d.tif", str(document)]))
            # What the printer's marks cost: every plate finished with all of them.
            runs.append(("default, marks all", [str(tarnwick), "separate", str(document), "--marks", "all",
                                                "--quiet", "--out"]))
            for dpi in options.resolutions:
                runs.append((f"raster {dpi}, marks all", [str(tarnwick), "separate", str(document), "--render",
                                                          "raster", "--resolution", str(dpi), "--marks", "all",
                                                          "--quiet", "--out"]))
            # What the halftone screen costs: 150 lpi, every plate a 1-bit
            # image, where a platesetter takes it.
            for dpi in options.resolutions:
                if dpi >= 2 * SCREEN_RULING:
                    runs.append((f"screen {SCREEN_RULING} at {dpi}",
                                 [str(tarnwick), "separate", str(document), "--resolution", str(dpi), "--screen",
                                  str(SCREEN_RULING), "--quiet", "--out"]))
            vector_bytes = None
            for label, command in runs:
                out = scratch / "out"
                out.mkdir()
                if command[-1] == "--out":
                    command = command + [str(out)]
                else:
                    command = [part.replace("%FOLDER%", str(out)) for part in command]
                seconds, peak = measure(command, scratch)
                size = folder_bytes(out)
                vector_bytes = vector_bytes or size
                print(f"{document.stem:<10}  {label:<22}  {seconds:>8.2f}  {peak:>8.1f}  {size:>12,}  "
                      f"{size / vector_bytes:>8.1f}x", flush=True)
                shutil.rmtree(out)

        # A job of many pages at a platesetter's resolution: the pages ahead
        # on every core must stay within the memory budget.
        document = artwork(scratch / "Artwork-20.pdf", pages=20)
        out = scratch / "out"
        out.mkdir()
        seconds, peak = measure([str(tarnwick), "separate", str(document), "--render", "raster", "--resolution",
                                 "2400", "--quiet", "--out", str(out)], scratch)
        print(f"{document.stem:<10}  {'tarnwick raster 2400':<22}  {seconds:>8.2f}  {peak:>8.1f}  "
              f"{folder_bytes(out):>12,}  (20 pages on {len(os.sched_getaffinity(0))} cores)", flush=True)
        shutil.rmtree(out)


if __name__ == "__main__":
    main()
