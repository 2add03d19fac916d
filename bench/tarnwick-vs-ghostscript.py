#!/usr/bin/env python3
"""Times `tarnwick separate` against Ghostscript's tiffsep device, side by side.

For each document it runs, in turn and the same number of times,
  - tarnwick in the default mode (vector plates where they are exact) and
    with --render raster: every plate of every page, separated, converted
    to PDF and saved, as a user's run does;
  - Ghostscript: the tiffsep device, every page's separations, in one
    process, and one process per page on all the cores given (as a user
    who scripts tiffsep would run it),
at the same resolution, and prints the median wall time of each, the ratio
of each of tarnwick's times to tiffsep's (and of the default mode's to
tiffsep's one process per page), and each one's peak memory (the largest
resident set of the process). The documents are the sample flyer repeated to
10 and 100 pages, and 51 A4 pages of spot-colour artwork with 323 plates.

It then prints tarnwick's peak memory for one A4 page with one spot at 300,
1200, 2400 and the platesetters' 2540 and 5080 dpi, which banded rendering
keeps from growing with the resolution (--memory: only these rows).

Then the preflight's cost: `tarnwick check` on the spot-colour artwork
(every page's reading checked and its total ink measured, which a
separation then takes as measured) beside the default mode's separation of
it, which runs the same check first.

Then peak memory by the number of pages: the flyer repeated to 50, 800
and 3200 pages (--pages: only these rows), and the processor time on the
host's thread per plate of the spot-colour artwork with --jobs 1 and on
every core, with the ratio to tiffsep (--host-thread: only these rows).

Last, on every core the process may use: the spot-colour artwork at 300 and
1200 dpi, tarnwick's default mode (vector plates) and raster mode, each with
its pages separated ahead on every core, beside tiffsep in one process and
tiffsep run one process per page, as many at once as there are cores.

This is a benchmark, not a test: it asserts nothing.

With --cpus (a list for taskset, "0,1") both run on those processors only.

Usage: bench/tarnwick-vs-ghostscript.py [--build DIR] [--resolution DPI] [--runs N] [--quick] [--memory] [--cpus LIST]
                                        [--core-pages N] [--preflight] [--pages] [--host-thread]
"""

import argparse
import concurrent.futures
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLE = ROOT / "samples" / "Flyer.pdf"
SAMPLE_PAGES = 2
A4 = (595.276, 841.89)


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


def tiffsep_per_page(pinned, document, pages, dpi, folder):
    """Wall seconds of tiffsep run once for each page, as many at a time as
    there are processors to run on."""
    processors = len(os.sched_getaffinity(0)) if not pinned else len(pinned[2].split(","))

    def one(page):
        subprocess.run(pinned + ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep", f"-r{dpi}",
                                 f"-dFirstPage={page}", f"-dLastPage={page}",
                                 f"-sOutputFile={folder}/page{page:04d}-%d.tif", str(document)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=processors) as pool:
        list(pool.map(one, range(1, pages + 1)))
    return time.monotonic() - start


def flyer(pages, folder):
    document = folder / f"Flyer-{pages}.pdf"
    copies = []
    for _ in range(pages // SAMPLE_PAGES):
        copies += [str(SAMPLE), f"1-{SAMPLE_PAGES}"]
    subprocess.run(["qpdf", "--empty", "--pages", *copies, "--", str(document)], check=True)
    return document


def write_pdf(path, pages):
    """A PDF of A4 pages; each page is (content, {name: spot}) with spots as
    Separation colour spaces over CMYK alternates."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    page_refs = []
    for content, spots in pages:
        spaces = b" ".join(
            b"/%s [/Separation /%s /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [%s] /N 1 >>]"
            % (key.encode(), name.replace(" ", "#20").encode(), " ".join(map(str, cmyk)).encode())
            for key, (name, cmyk) in spots.items())
        data = zlib.compress(content.encode(), 6)
        stream = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        resources = b"<< /Font << /F1 %d 0 R >> /ColorSpace << %s >> /ExtGState << /OP << /OP true /op true /OPM 1 >> >> >>" % (font, spaces)
        page_refs.append(add(b"<< /Type /Page /Parent PAGES /MediaBox [0 0 %.3f %.3f] /Resources %s /Contents %d 0 R >>"
                             % (A4[0], A4[1], resources, stream)))
    kids = b" ".join(b"%d 0 R" % ref for ref in page_refs)
    pages_ref = add(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(page_refs)))
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_ref)
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body.replace(b"PAGES", b"%d 0 R" % pages_ref) + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    path.write_bytes(bytes(out))


def spot_artwork(folder):
    """51 A4 pages of spot-colour artwork, two or three spots a page from a
    range of 60: 323 plates with the four process inks of every page."""
    pages = []
    for index in range(51):
        spots = {}
        lines = ["0.1 0.7 0 0 k 40 700 250 100 re f", "0.6 0 0.9 0.1 k 320 700 230 100 re f",
                 "0 0 0 1 k BT /F1 36 Tf 40 620 Td (Colour guide %d) Tj ET" % index]
        for j in range(3 if index % 3 == 0 else 2):
            number = (index * 7 + j * 13) % 60 + 1
            key = "CS%d" % j
            spots[key] = ("Spot %02d" % number, [(number * 0.017) % 1, (number * 0.031) % 1, (number * 0.053) % 1, 0])
            top = 520 - j * 160
            lines.append("/%s cs" % key)
            # a tint ramp, and a frame overprinting the process panels
            for step in range(10):
                lines.append("%.2f scn %d %d 48 120 re f" % ((step + 1) / 10, 40 + step * 51, top - 120))
            lines.append("q /OP gs /%s CS 1 SCN 8 w %d 690 120 120 re S Q" % (key, 60 + j * 150))
        lines.append("0 0 0 1 K 0.25 w 40 40 m 555 40 l S")
        pages.append(("\n".join(lines), spots))
    document = folder / "Spot-artwork.pdf"
    write_pdf(document, pages)
    return document


def one_a4_page(folder):
    document = folder / "A4-one-spot.pdf"
    content = "0.2 0.4 0 0 k 50 500 300 200 re f\n/CS0 cs 0.8 scn 200 200 300 200 re f\n0 0 0 1 k BT /F1 24 Tf 50 100 Td (One page, one spot) Tj ET"
    write_pdf(document, [(content, {"CS0": ("Tarn Orange", [0, 0.5, 1, 0])})])
    return document


def tiffsep_command(document, dpi, folder):
    return ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep", f"-r{dpi}",
            f"-sOutputFile={folder}/page%04d.tif", str(document)]


def on_every_core(options, scratch, pinned, cores):
    """The spot-colour artwork at 300 and 1200 dpi on every core."""
    document = spot_artwork(scratch)
    pages = options.core_pages
    if pages < 51:
        cut = scratch / f"Spot-artwork-{pages}.pdf"
        subprocess.run(["qpdf", "--empty", "--pages", str(document), f"1-{pages}", "--", str(cut)], check=True)
        document = cut
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    print()
    print(f"spot-colour artwork, {pages} pages, on {cores} cores: tarnwick separating pages ahead on every core; "
          f"ratios to tiffsep in one process and to tiffsep one process per page, {cores} at once")
    print(f"{'dpi':>5} {'mode':<8} {'tarnwick s':>10} {'tiffsep s':>9} {'per page s':>10} {'ratio':>6} "
          f"{'per page':>8} {'tarnwick MB':>11}")
    for dpi in (300, 1200):
        folder = scratch / "cores-out"
        folder.mkdir()
        single, _ = measure(pinned + tiffsep_command(document, dpi, folder), scratch)
        shutil.rmtree(folder)
        folder.mkdir()
        parallel = tiffsep_per_page(pinned, document, pages, dpi, folder)
        shutil.rmtree(folder)
        for mode in ("auto", "raster"):
            folder.mkdir()
            elapsed, peak = measure(pinned + [str(tarnwick), "separate", str(document), "--out", str(folder),
                                     "--resolution", str(dpi), "--render", mode, "--quiet"], scratch)
            shutil.rmtree(folder)
            label = "default" if mode == "auto" else mode
            print(f"{dpi:>5} {label:<8} {elapsed:>10.2f} {single:>9.2f} {parallel:>10.2f} {elapsed / single:>6.2f} "
                  f"{elapsed / parallel:>8.2f} {peak:>11.1f}", flush=True)


def preflight_cost(options, scratch, pinned, runs):
    """`tarnwick check` on the spot-colour artwork against its separation."""
    document = spot_artwork(scratch)
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    checks, separations = [], []
    for _ in range(runs):
        elapsed, _ = measure(pinned + [str(tarnwick), "check", str(document)], scratch)
        checks.append(elapsed)
        folder = scratch / "preflight-out"
        folder.mkdir()
        elapsed, _ = measure(pinned + [str(tarnwick), "separate", str(document), "--out", str(folder), "--resolution",
                                       str(options.resolution), "--quiet"], scratch)
        separations.append(elapsed)
        shutil.rmtree(folder)
    check, separation = statistics.median(checks), statistics.median(separations)
    print()
    print(f"preflight: spot-colour artwork, 51 pages, {options.resolution} dpi, median of {runs} run(s)")
    print(f"{'check s':>8} {'separate s':>10} {'ratio':>6}")
    print(f"{check:>8.2f} {separation:>10.2f} {check / separation:>6.2f}", flush=True)


def host_thread_seconds(command, cwd):
    """Wall seconds of one command, and the processor seconds of its main
    thread (tarnwick's host thread) and of all of its threads, read from
    /proc once it has exited and before it is reaped."""
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    elapsed = time.monotonic() - start
    tick = os.sysconf("SC_CLK_TCK")

    def seconds(stat):
        fields = pathlib.Path(stat).read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick
    host = seconds(f"/proc/{process.pid}/task/{process.pid}/stat")
    total = seconds(f"/proc/{process.pid}/stat")
    if process.wait() != 0:
        raise SystemExit(f"failed: {' '.join(map(str, command))}")
    return elapsed, host, total


def host_thread_cost(options, scratch, pinned, cores):
    """The spot-colour artwork with --jobs 1 and on every core: the time on
    the host's thread per plate, and the ratio to tiffsep in one process."""
    document = spot_artwork(scratch)
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    folder = scratch / "host-out"
    folder.mkdir()
    single, _ = measure(pinned + tiffsep_command(document, options.resolution, folder), scratch)
    shutil.rmtree(folder)
    print()
    print(f"spot-colour artwork, 51 pages, 323 plates, {options.resolution} dpi: the host's thread")
    print(f"{'jobs':>5} {'s':>7} {'host thread s':>13} {'ms a plate':>10} {'all threads s':>13} {'ratio':>6}")
    for jobs in (1, cores):
        folder.mkdir()
        elapsed, host, total = host_thread_seconds(
            pinned + [str(tarnwick), "separate", str(document), "--out", str(folder), "--resolution",
                      str(options.resolution), "--jobs", str(jobs), "--quiet"], scratch)
        plates = plates_written(folder)
        shutil.rmtree(folder)
        print(f"{jobs:>5} {elapsed:>7.2f} {host:>13.2f} {1000 * host / plates:>10.2f} {total:>13.2f} "
              f"{elapsed / single:>6.3f}", flush=True)


def memory_by_pages(options, scratch, pinned):
    """The flyer repeated to 50, 800 and 3200 pages: what a page separated
    leaves behind shows as peak memory growing with the pages."""
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    print()
    print(f"Flyer.pdf repeated, tarnwick separate, default mode, {options.resolution} dpi, one run each")
    print(f"{'pages':>6} {'s':>8} {'s a page':>9} {'peak MB':>8} {'over 50 pages MB':>17}")
    first = None
    for pages in (50, 800, 3200):
        document = flyer(pages, scratch)
        folder = scratch / "pages-out"
        folder.mkdir()
        elapsed, peak = measure(pinned + [str(tarnwick), "separate", str(document), "--out", str(folder),
                                          "--resolution", str(options.resolution), "--quiet"], scratch)
        shutil.rmtree(folder)
        document.unlink()
        first = peak if first is None else first
        print(f"{pages:>6} {elapsed:>8.2f} {elapsed / pages:>9.4f} {peak:>8.1f} {peak - first:>17.1f}", flush=True)


def plates_written(folder):
    return sum(1 for _ in folder.iterdir())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder holding tarnwick")
    parser.add_argument("--resolution", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3, help="runs of each command; the median counts")
    parser.add_argument("--quick", action="store_true", help="10 pages only, one run, memory at 300 dpi only")
    parser.add_argument("--memory", action="store_true", help="only the peak memory of one page at each resolution")
    parser.add_argument("--cpus", help="run both on these processors only (taskset's list)")
    parser.add_argument("--core-pages", type=int, default=51, help="pages of the artwork on every core (at most 51)")
    parser.add_argument("--preflight", action="store_true", help="only the preflight's cost")
    parser.add_argument("--pages", action="store_true", help="only peak memory by the number of pages")
    parser.add_argument("--host-thread", action="store_true", help="only the host thread's time per plate")
    options = parser.parse_args()

    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    if not tarnwick.exists():
        raise SystemExit(f"{tarnwick} is not built")
    dpi = options.resolution
    runs = 1 if options.quick else options.runs
    pinned = ["taskset", "-c", options.cpus] if options.cpus else []

    if options.preflight:
        with tempfile.TemporaryDirectory(prefix="tarnwick-bench-") as scratch:
            preflight_cost(options, pathlib.Path(scratch), pinned, runs)
        return
    if options.pages:
        with tempfile.TemporaryDirectory(prefix="tarnwick-bench-") as scratch:
            memory_by_pages(options, pathlib.Path(scratch), pinned)
        return
    every_core = len(options.cpus.split(",")) if options.cpus and "-" not in options.cpus else len(
        os.sched_getaffinity(0))
    if options.host_thread:
        with tempfile.TemporaryDirectory(prefix="tarnwick-bench-") as scratch:
            host_thread_cost(options, pathlib.Path(scratch), pinned, every_core)
        return
    cores = f"processors {options.cpus} of {os.cpu_count()} cores" if options.cpus else f"{os.cpu_count()} cores"
    print(f"{cores}, load average {os.getloadavg()[0]:.1f} at the start; {dpi} dpi, "
          f"median of {runs} run(s) each, tarnwick and tiffsep in turn")
    print(f"{'document':<22} {'pages':>5} {'plates':>6} {'default s':>9} {'raster s':>8} {'tiffsep s':>9} "
          f"{'default':>7} {'raster':>6} {'per-page s':>10} {'default':>7} "
          f"{'default MB':>10} {'raster MB':>9} {'tiffsep MB':>10}")
    modes = {"default": [], "raster": ["--render", "raster"]}
    with tempfile.TemporaryDirectory(prefix="tarnwick-bench-") as scratch:
        scratch = pathlib.Path(scratch)
        documents = [] if options.memory else [("Flyer.pdf repeated", 10, flyer(10, scratch))]
        if not options.quick and not options.memory:
            documents += [("Flyer.pdf repeated", 100, flyer(100, scratch)),
                          ("spot-colour artwork", 51, spot_artwork(scratch))]
        for label, pages, document in documents:
            times = {name: [] for name in [*modes, "tiffsep", "per page"]}
            peaks = {name: [] for name in times}
            plates = 0
            for _ in range(runs):
                for mode, render in modes.items():
                    ours = scratch / "tarnwick-out"
                    ours.mkdir()
                    elapsed, peak = measure(pinned + [str(tarnwick), "separate", str(document), "--out", str(ours),
                                             "--resolution", str(dpi), *render, "--quiet"], scratch)
                    times[mode].append(elapsed)
                    peaks[mode].append(peak)
                    plates = plates_written(ours)
                    shutil.rmtree(ours)
                theirs = scratch / "tiffsep-out"
                theirs.mkdir()
                elapsed, peak = measure(pinned + ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffsep",
                                         f"-r{dpi}", f"-sOutputFile={theirs}/page%04d.tif", str(document)], scratch)
                times["tiffsep"].append(elapsed)
                peaks["tiffsep"].append(peak)
                shutil.rmtree(theirs)
                theirs.mkdir()
                times["per page"].append(tiffsep_per_page(pinned, document, pages, dpi, theirs))
                shutil.rmtree(theirs)
            median = {name: statistics.median(values) for name, values in times.items()}
            print(f"{label:<22} {pages:>5} {plates:>6} {median['default']:>9.2f} {median['raster']:>8.2f} "
                  f"{median['tiffsep']:>9.2f} {median['default'] / median['tiffsep']:>7.2f} "
                  f"{median['raster'] / median['tiffsep']:>6.2f} {median['per page']:>10.2f} "
                  f"{median['default'] / median['per page']:>7.2f} {max(peaks['default']):>10.1f} "
                  f"{max(peaks['raster']):>9.1f} {max(peaks['tiffsep']):>10.1f}", flush=True)

        print()
        print("one A4 page, one spot: tarnwick separate")
        print(f"{'dpi':>5} {'s':>7} {'peak MB':>8}")
        page = one_a4_page(scratch)
        for resolution in ([300] if options.quick else [300, 1200, 2400, 2540, 5080]):
            out = scratch / "memory-out"
            out.mkdir()
            elapsed, peak = measure(pinned + [str(tarnwick), "separate", str(page), "--out", str(out), "--resolution",
                                     str(resolution), "--render", "raster", "--quiet"], scratch)
            shutil.rmtree(out)
            print(f"{resolution:>5} {elapsed:>7.2f} {peak:>8.1f}", flush=True)

        if not options.memory and not options.quick:
            preflight_cost(options, scratch, pinned, runs)
            memory_by_pages(options, scratch, pinned)
            host_thread_cost(options, scratch, pinned, every_core)
        if not options.memory:
            cores = len(options.cpus.split(",")) if options.cpus and "-" not in options.cpus else len(os.sched_getaffinity(0))
            on_every_core(options, scratch, pinned, cores)


if __name__ == "__main__":
    main()
