#!/usr/bin/env python3
"""Pages that ask for more than the host allows, at full size: how long each
takes and how much memory, until it separates or fails, and with what.

The pages of the fixture script's hostile fixtures, at the sizes of files met
in the field: forty nested forms that each draw the next twice; a content
stream of 2.3 MB that inflates to about 1 GB; a gray image of 60000 x 60000
samples; a media box 100 million points tall; 200,000 nested clips; a tiling
pattern just under the host's repetition bound. Each runs through
`tarnwick separate` with raster and with auto plates, under the given page
time limit and memory limit (default: 10 s and the host's own default).

This is a benchmark, not a test: it asserts nothing.

Usage: bench/hostile-pages.py [--build DIR] [--page-time-limit S] [--memory-limit MB]
"""

import argparse
import importlib.util
import pathlib
import subprocess
import sys
import tempfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("make_fixtures", ROOT / "scripts" / "make-fixtures.py")
fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fixtures)


def content_bomb():
    squares = b"0 0 0 1 k 0 0 1 1 re f\n" * (1 << 16)
    packer = zlib.compressobj(9)
    packed = b"".join(packer.compress(squares) for _ in range(640)) + packer.flush()
    return fixtures.FixtureWriter().finish([fixtures.Page("", raw_content=packed)])


def huge_image():
    writer = fixtures.FixtureWriter()
    side = 60000
    data = zlib.compress(b"\x81\x00" * (side * side // 128), 9)
    writer.xobjects["ImHuge"] = writer.pdf.add(
        f"<< /Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceGray "
        f"/BitsPerComponent 8 /Filter [/FlateDecode /RunLengthDecode] /Length {len(data)} >>\nstream\n"
        .encode("latin-1") + data + b"\nendstream")
    return writer.finish([fixtures.Page("q 120 0 0 120 12 12 cm /ImHuge Do Q")])


def fixture(name):
    return lambda: fixtures.build(fixtures.FIXTURES[name])[1]


DOCUMENTS = [
    ("nested forms", fixture("nested_form_tree")),
    ("content bomb", content_bomb),
    ("60000² image", huge_image),
    ("huge media box", fixture("huge_media_box")),
    ("200,000 clips", fixture("many_clips")),
    ("fine tiling", fixture("tiling_under_the_bound")),
]


def measure(command, cwd, settings):
    """Wall seconds, peak resident megabytes, exit status and the last line
    of standard error of one command run alone."""
    probe = (
        "import resource, subprocess, sys, time\n"
        "start = time.monotonic()\n"
        "run = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)\n"
        "elapsed = time.monotonic() - start\n"
        "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024\n"
        "lines = [line.strip() for line in run.stderr.splitlines() if line.strip()]\n"
        "said = next((line for line in lines if line.startswith('Tarnlet: Page') or 'memory' in line), '')\n"
        "print(run.returncode, elapsed, peak, said)\n"
    )
    result = subprocess.run([sys.executable, "-c", probe, *command], cwd=cwd, capture_output=True, text=True,
                            check=True, env={"TARNWICK_HOST_SETTINGS": str(settings), "PATH": "/usr/bin:/bin"})
    status, elapsed, peak, said = (result.stdout.rstrip("\n").split(" ", 3) + [""])[:4]
    return int(status), float(elapsed), float(peak), said


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder holding tarnwick")
    parser.add_argument("--page-time-limit", type=int, default=10)
    parser.add_argument("--memory-limit", type=int, help="megabytes; default the host's own")
    options = parser.parse_args()
    tarnwick = pathlib.Path(options.build).resolve() / "tarnwick"
    if not tarnwick.exists():
        raise SystemExit(f"{tarnwick} is not built")

    print(f"{'document':<15}  {'plates':<6}  {'seconds':>8}  {'peak MB':>8}  {'exit':>4}  what was said")
    with tempfile.TemporaryDirectory(prefix="tarnwick-hostile-bench-") as scratch:
        scratch = pathlib.Path(scratch)
        settings = scratch / "host.conf"
        settings.write_text(f"language = en\npage-time-limit = {options.page_time_limit}\n" +
                            (f"memory-limit = {options.memory_limit}\n" if options.memory_limit else ""))
        for label, make in DOCUMENTS:
            document = scratch / "Hostile.pdf"
            document.write_bytes(make())
            for mode in ("raster", "auto"):
                out = scratch / f"out-{mode}"
                out.mkdir()
                status, seconds, peak, said = measure(
                    [str(tarnwick), "separate", str(document), "--render", mode, "--out", str(out)], scratch,
                    settings)
                print(f"{label:<15}  {mode:<6}  {seconds:8.2f}  {peak:8.0f}  {status:>4}  {said[:110]}")
                for path in out.iterdir():
                    path.unlink()
                out.rmdir()


if __name__ == "__main__":
    main()
