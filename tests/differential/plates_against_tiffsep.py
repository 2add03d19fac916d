#!/usr/bin/env python3
"""Separates one fixture of scripts/make-fixtures.py with `tarnwick separate`
and with Ghostscript's tiffsep device, both at 150 dpi, and compares them:

- the plates of each page: the same set (a plate one side lacks counts as
  bare paper on that side), each plate pixel by pixel;
- the fixture's regions: each plate at the coverage the fixture states;
- the inks `tarnwick inks --pages` lists for each page: those the fixture
  states, and the plates written for that page;
- lines that must print solid; a failure a run must end in (exit status 1,
  naming the page, never the whole document); the notices of defects every
  reader draws past, which must separate; plate titles;
- the total ink the report gives for a page: within TOTAL_INK_TOLERANCE of
  the most ink of any millimetre cell of the plates, at a place inside the
  region that holds it, with a notice exactly when it is above 300 %.

Coverage is 0 (paper) to 255 (full ink). Tarnwick's plate PDFs are rendered
to gray by Ghostscript at the plates' own resolution, so each image sample
lands on one pixel.

Tolerances. Two renderers put an edge in different pixels (MuPDF's and
Ghostscript's rules for which pixel a boundary covers differ), so a pixel
matches when it lies within the range of the other plate's 3 x 3
neighbourhood, widened by the tolerance; everywhere else the plates must
agree outright. The tolerance is 6 levels (2.4 %) for device colours: tints
are rounded to 8 bits by each side, and gradients step differently;
4 levels (1.6 %) for colour through ICC profiles, where the two sides build
their own transforms from the same profiles and round differently; and
12 levels (4.7 %) for CalRGB, whose profile each side derives itself from
the colour space's parameters.
A plate's mean coverage must agree within 1 % of full ink (Ghostscript
draws strokes up to a pixel wider than their width), and one pixel in ten
thousand may differ outright (two glyph rasterisers do not agree on every
pixel of an outline).

Vector plates (--render vector, and the default mode) are held to the same comparison: Ghostscript
rasterises each plate PDF at the suite's resolution, as it renders the raster
plates; a page that cannot have vector plates must say so on the output, and
its raster plates are compared as they are; a fixture whose pages stay
vector must have vector plates on every page. --resolution runs the whole
comparison at another resolution. --against raster holds the plates to
tarnwick's own raster plates of the same resolution instead of tiffsep's.

Usage: plates_against_tiffsep.py --program TARNWICK --work FOLDER
                                 [--render MODE] [--resolution DPI] [--against raster] CASE
Exit status 0 pass, 1 fail, 77 pending (see PENDING).
"""

import argparse
import importlib.util
import json
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parents[2]
RESOLUTION = 150
DEVICE_TOLERANCE = 6
COLOUR_MANAGED_TOLERANCE = 4
# CalRGB has no profile of its own: each side builds one from its parameters
CAL_RGB_TOLERANCE = 12
# A mesh's colours are blended in the shading's colour space here and in the
# device's by Ghostscript: blends through a profile part by a few levels
MESH_TOLERANCE = 8
MEAN_TOLERANCE = 0.01 * 255
STRAY_PIXELS = 0.0001   # of a plate's pixels: lone pixels where two glyph rasterisers differ
REGION_INSET = 2        # pixels left out at a region's edges
HANG_GUARD_SECONDS = 600  # a run still going by then (twice the host's page time limit) hangs
PENDING_EXIT = 77
TOTAL_INK_TOLERANCE = 2  # percent: each ink's tint rounded to 8 bits, four inks or more
TOTAL_INK_LIMIT = 300    # the host's default
# The host's profile settings and the tiffsep options of the same meaning
TIFFSEP_PROFILE_OPTIONS = {"working-cmyk-profile": "-sOutputICCProfile", "default-rgb-profile": "-sDefaultRGBProfile"}

# Cases the renderer does not yet get right. They stay in the suite and are
# reported as skipped with the reason; TARNWICK_RUN_PENDING=1 runs them anyway.
PENDING = {
    "text_in_type3_font": "raster plates fill small Type 3 glyphs at the pixels whose centres they cover, "
                          "Ghostscript at every pixel they touch: a pixel lighter at their edges, from MuPDF's "
                          "glyph cache or drawn without it",
    "tiling_patterns": "raster plates draw a pattern in the cell of another up to 2 pixels off where tiffsep and "
                       "the vector plates put it",
}

# The same for vector plates (--render vector, and the default mode).
PENDING_VECTOR = {
}

# The same for vector plates held to our raster plates (--against raster).
UPSCALED_IMAGE_EDGES = ("at 600 dpi the raster plates put the sample edges of an image drawn larger than its samples "
                        "up to 1 % of its width off, where tiffsep and the vector plates agree: MuPDF's draw device "
                        "steps through an image's samples in 14-bit fixed point, its step rounded down")
# The same for vector plates at a resolution finer than the suite's.
PENDING_FINE = {
    # The image of an object without a vector form is the raster plates' pixels.
    "image_with_colour_key_mask": UPSCALED_IMAGE_EDGES,
    "gradient_meshes": "at 600 dpi, where the RGB mesh's yellow nears full ink, tiffsep's blend through the "
                       "profile stays up to 10 levels below ours, on the vector and the raster plates alike",
}

PENDING_AGAINST_RASTER = {
    "clip_by_image_mask": UPSCALED_IMAGE_EDGES,
    "soft_masked_image_with_colour_key_mask": UPSCALED_IMAGE_EDGES,
    "luminosity_soft_masks": UPSCALED_IMAGE_EDGES,
    "tiling_patterns": UPSCALED_IMAGE_EDGES,
}

_spec = importlib.util.spec_from_file_location("make_fixtures", SOURCE / "scripts" / "make-fixtures.py")
fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fixtures)


class Plate:
    """An 8-bit coverage image, row by row from the top."""

    def __init__(self, width, height, coverage):
        self.width = width
        self.height = height
        self.coverage = coverage  # bytes, 255 = full ink

    def box(self, left, top, right, bottom):
        """The coverage values in columns left..right-1, rows top..bottom-1."""
        values = []
        for row in range(max(top, 0), min(bottom, self.height)):
            start = row * self.width
            values += self.coverage[start + max(left, 0):start + min(right, self.width)]
        return values

    def neighbourhood(self, index):
        """The least and greatest coverage of the 3 x 3 pixels around one."""
        column, row = index % self.width, index // self.width
        values = self.box(column - 1, row - 1, column + 2, row + 2)
        return min(values), max(values)


def read_pgm(path):
    data = path.read_bytes()
    match = re.match(rb"P5\s+(?:#[^\n]*\n)*(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(match.group(1)), int(match.group(2))
    pixels = data[match.end():match.end() + width * height]
    return Plate(width, height, bytes(255 - value for value in pixels))


def read_tiff(path):
    """A tiffsep separation: uncompressed 8-bit strips of 255 minus the coverage."""
    data = path.read_bytes()
    order = "<" if data[:2] == b"II" else ">"

    def number(offset, size):
        return int.from_bytes(data[offset:offset + size], "little" if order == "<" else "big")
    directory = number(4, 4)
    tags = {}
    for index in range(number(directory, 2)):
        entry = directory + 2 + 12 * index
        tag, kind, count = number(entry, 2), number(entry + 2, 2), number(entry + 4, 4)
        size = {3: 2, 4: 4}.get(kind, 1)
        where = entry + 8 if size * count <= 4 else number(entry + 8, 4)
        tags[tag] = [number(where + size * i, size) for i in range(count)] if kind in (3, 4) else None
    width, height = tags[256][0], tags[257][0]
    if tags[259][0] != 1 or tags[258][0] != 8:
        raise ValueError(f"{path.name}: not an uncompressed 8-bit separation")
    pixels = b"".join(data[offset:offset + count] for offset, count in zip(tags[273], tags[279]))
    return Plate(width, height, bytes(255 - value for value in pixels[:width * height]))


def font_types(pdf):
    """The types of the fonts `pdffonts` lists in a PDF file, by its columns."""
    status, output = run(["pdffonts", str(pdf)])
    lines = output.splitlines()
    rule = next((i for i, line in enumerate(lines) if line.startswith("---")), None)
    if status != 0 or rule is None:
        return {f"(pdffonts failed: {output.strip()})"}
    columns = [match.span() for match in re.finditer(r"-+", lines[rule])]
    start, end = columns[1]
    return {line[start:end + 1].strip() for line in lines[rule + 1:] if line.strip()}


def run(command, env=None, timeout=HANG_GUARD_SECONDS):
    try:
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"still running after {timeout} s"
    return done.returncode, done.stdout.decode("utf-8", "replace")


class Case:
    def __init__(self, program, work, fixture, pdf_bytes, render=None, against="tiffsep"):
        self.program = program
        self.against = against
        self.render_mode = render
        self.work = work
        self.fixture = fixture
        self.failures = []
        self.document = work / f"{fixture.name}.pdf"
        self.document.write_bytes(pdf_bytes)
        (work / "home").mkdir()
        settings = work / "host.conf"
        settings.write_text(fixture.host_settings +
                            "".join(f"{key} = {path}\n" for key, path in fixture.profiles.items()))
        self.env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "LC_ALL")}
        self.env.update(HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "home" / "config"),
                        XDG_CACHE_HOME=str(work / "home" / "cache"), TARNWICK_HOST_SETTINGS=str(settings),
                        LANG="C.UTF-8")

    def fail(self, message):
        self.failures.append(message)

    # -- what tarnwick makes ------------------------------------------------

    def separate(self, render=None, folder="tarnwick"):
        """The plates of one run, by (page, plate); `render` for another mode than the case's."""
        out = self.work / folder
        out.mkdir()
        report = self.work / ("report.json" if render is None else f"report-{folder}.json")
        mode = render or self.render_mode
        status, output = run([str(self.program), "separate", str(self.document), "--out", str(out),
                              "--resolution", str(RESOLUTION), "--quiet", "--report", str(report),
                              *(["--render", mode] if mode else [])], env=self.env)
        if render is None and self.render_mode == "vector" and status == 0:
            self.check_plate_kinds(report)
        if render is None and self.render_mode in ("vector", "auto") and status == 0 and self.fixture.stays_vector:
            self.check_stays_vector(report)
        if render is None and status == 0:
            self.check_notices(report)
        pattern = re.compile(re.escape(self.fixture.name) + r"_(\d{4})_(.+)\.pdf")
        plates = {}
        for path in sorted(out.iterdir()):
            match = pattern.fullmatch(path.name)
            if match:
                plates[(int(match.group(1)), match.group(2))] = path
        return status, output, plates

    def check_plate_kinds(self, report):
        """Every plate of a page is a vector plate, or the report says why the page is not."""
        record = json.loads(report.read_text())
        explained = {notice["page"] for notice in record.get("notices", [])
                     if notice["notice"].startswith("raster plates at ")}
        for entry in record["files"]:
            if entry["kind"] != "vector" and entry["page"] not in explained:
                self.fail(f"plate {entry['file']}: a raster plate, and no notice says why")
            if entry["kind"] == "vector" and entry["page"] in explained:
                self.fail(f"plate {entry['file']}: a vector plate of a page noticed as raster")

    def check_stays_vector(self, report):
        """Every plate is a vector plate, and no notice says a page has raster plates."""
        record = json.loads(report.read_text())
        for entry in record["files"]:
            if entry["kind"] != "vector":
                self.fail(f"plate {entry['file']}: a {entry['kind']} plate of a page that stays vector")
        for notice in record.get("notices", []):
            if notice["notice"].startswith("raster plates:"):
                self.fail(f"page {notice['page']}: {notice['notice']}")

    def check_notices(self, report):
        """A defect readers draw past is told of for its page, and nothing else is
        (besides raster plates, and total ink, which check_total_ink holds)."""
        told = {}
        for notice in json.loads(report.read_text()).get("notices", []):
            # what is said of the plates themselves is no defect
            if not notice["notice"].startswith(("raster plates at ", "vector plates:", "total ink reaches")):
                told.setdefault(notice["page"], []).append(notice["notice"])
        expected = self.fixture.notices or {}
        for page, pattern in expected.items():
            if not any(re.search(pattern, text) for text in told.get(page, [])):
                self.fail(f"page {page}: no notice matching {pattern!r} in the report: {told.get(page, [])}")
        for page, texts in told.items():
            if page not in expected:
                self.fail(f"page {page}: notices the fixture has no defect for: {texts}")

    def listed_inks(self):
        status, output = run([str(self.program), "inks", str(self.document), "--pages"], env=self.env)
        if status != 0:
            self.fail(f"tarnwick inks failed ({status}): {output.strip()}")
        inks = {}
        for line in output.splitlines():
            match = re.fullmatch(r"page (\d+): (.*)", line)
            if match:
                inks[int(match.group(1))] = set(match.group(2).split(", ")) if match.group(2) else set()
        return inks

    def render(self, files, name="rendered"):
        """Tarnwick's plate PDFs as coverage images, one Ghostscript run for all."""
        folder = self.work / name
        folder.mkdir()
        names = sorted(files)
        status, output = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw",
                              f"-r{RESOLUTION}", "-o", str(folder / "%d.pgm"), *(str(files[k]) for k in names)])
        if status != 0:
            raise RuntimeError(f"Ghostscript could not render the plates: {output}")
        return {key: read_pgm(folder / f"{index}.pgm") for index, key in enumerate(names, start=1)}

    # -- what tiffsep makes -------------------------------------------------

    def tiffsep(self):
        folder = self.work / "tiffsep"
        folder.mkdir()
        status, output = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffsep",
                              f"-r{RESOLUTION}", "-dUseCropBox", "-dPrinted", "-dMaxSpots=60",
                              *(f"{TIFFSEP_PROFILE_OPTIONS[key]}={path}" for key, path in self.fixture.profiles.items()),
                              *self.fixture.tiffsep_options,
                              "-sCompression=none", "-o", str(folder / "page%d.tif"), str(self.document)])
        if status != 0:
            raise RuntimeError(f"tiffsep failed: {output}")
        plates = {}
        for path in folder.iterdir():
            match = re.fullmatch(r"page(\d+)\((.+)\)\.tif", path.name)
            if match:
                plates[(int(match.group(1)), match.group(2))] = read_tiff(path)
        return plates

    # -- checks -------------------------------------------------------------

    def tolerance(self):
        if self.fixture.name == "cal_rgb":
            return CAL_RGB_TOLERANCE
        if self.fixture.name == "gradient_meshes":
            return MESH_TOLERANCE
        return COLOUR_MANAGED_TOLERANCE if self.fixture.colour_managed else DEVICE_TOLERANCE

    def compare_with_tiffsep(self, ours, reference):
        for page in sorted({page for page, _ in ours} | {page for page, _ in reference}):
            names = {name for p, name in ours if p == page} | {name for p, name in reference if p == page}
            for name in sorted(names):
                mine, theirs = ours.get((page, name)), reference.get((page, name))
                if mine is None and any(theirs.coverage):
                    self.fail(f"page {page}: no plate {name!r}; tiffsep's has ink")
                elif theirs is None and any(mine.coverage):
                    self.fail(f"page {page}: plate {name!r} has ink; tiffsep has no such plate")
                elif mine is not None and theirs is not None:
                    self.compare_plates(page, name, mine, theirs)

    def compare_plates(self, page, name, mine, theirs):
        where = f"page {page} plate {name!r}"
        if (mine.width, mine.height) != (theirs.width, theirs.height):
            self.fail(f"{where}: {mine.width} x {mine.height} pixels, tiffsep's {theirs.width} x {theirs.height}")
            return
        if mine.coverage == theirs.coverage:
            return
        tolerance = self.tolerance()
        unlike = []
        for index, (value, other) in enumerate(zip(mine.coverage, theirs.coverage)):
            if abs(value - other) <= tolerance:
                continue
            low, high = theirs.neighbourhood(index)
            if value < low - tolerance or value > high + tolerance:
                unlike.append(index)
                continue
            low, high = mine.neighbourhood(index)
            if other < low - tolerance or other > high + tolerance:
                unlike.append(index)
        if len(unlike) > STRAY_PIXELS * len(mine.coverage):
            index = unlike[0]
            column, row = index % mine.width, index // mine.width
            self.fail(f"{where}: {len(unlike)} pixels differ from tiffsep's beyond {tolerance} levels, "
                      f"first at pixel ({column}, {row}): {mine.coverage[index]} against {theirs.coverage[index]}")
        mean_mine = sum(mine.coverage) / len(mine.coverage)
        mean_theirs = sum(theirs.coverage) / len(theirs.coverage)
        if abs(mean_mine - mean_theirs) > MEAN_TOLERANCE:
            self.fail(f"{where}: mean coverage {mean_mine / 2.55:.2f} %, tiffsep's {mean_theirs / 2.55:.2f} %")

    def device_point(self, page_number, x, y):
        """Where a point of the page lands on its plates: (column, row), fractional."""
        page = self.fixture.pages[page_number - 1]
        x0, y0, x1, y1 = page.crop or page.media
        scale = RESOLUTION / 72
        column, row = {0: (x - x0, y1 - y), 90: (y - y0, x - x0),
                       180: (x1 - x, y - y0), 270: (y1 - y, x1 - x)}[page.rotate % 360]
        return column * scale, row * scale

    def pixel_box(self, page_number, x, y, width, height):
        """Columns and rows (left, top, right, bottom) of a rectangle of points on the page."""
        corners = [self.device_point(page_number, x, y), self.device_point(page_number, x + width, y + height)]
        left, right = sorted(c[0] for c in corners)
        top, bottom = sorted(c[1] for c in corners)
        return round(left), round(top), round(right), round(bottom)

    def check_regions(self, ours):
        tolerance = self.tolerance()
        for region in self.fixture.regions:
            left, top, right, bottom = self.pixel_box(region.page, region.x, region.y, region.width, region.height)
            box = (left + REGION_INSET, top + REGION_INSET, right - REGION_INSET, bottom - REGION_INSET)
            label = f"page {region.page} region ({region.x}, {region.y}, {region.width} x {region.height} pt)"
            if box[0] >= box[2] or box[1] >= box[3]:
                self.fail(f"{label}: too small to hold a pixel inside its edges")
            plates = {name: plate for (page, name), plate in ours.items() if page == region.page}
            for name in region.inks:
                if name not in plates:
                    self.fail(f"{label}: no plate {name!r}")
            for name, plate in sorted(plates.items()):
                expected = region.inks.get(name, 0)
                low, high = expected if isinstance(expected, tuple) else (expected, expected)
                low, high = low * 255 - tolerance, high * 255 + tolerance
                values = plate.box(*box)
                outside = [value for value in values if not low <= value <= high]
                if outside:
                    self.fail(f"{label}: plate {name!r} has {len(outside)} of {len(values)} pixels outside "
                              f"{max(low, 0):.0f}..{min(high, 255):.0f}, e.g. {outside[0]}")

    def check_lines(self, ours, whose):
        """Along each line, pixel by pixel along its longer axis: a full-ink
        pixel across it, and nothing but full ink or paper within 4 pixels."""
        tolerance = self.tolerance()
        reach = 4
        for line in self.fixture.lines:
            plate = ours.get((line.page, line.plate))
            label = f"{whose} line ({line.x0}, {line.y0})-({line.x1}, {line.y1}) on {line.plate!r}"
            if plate is None:
                self.fail(f"{label}: no such plate")
                continue
            (c0, r0), (c1, r1) = self.device_point(line.page, line.x0, line.y0), self.device_point(
                line.page, line.x1, line.y1)
            across = abs(c1 - c0) >= abs(r1 - r0)
            (m0, n0), (m1, n1) = ((c0, r0), (c1, r1)) if across else ((r0, c0), (r1, c1))
            if m0 > m1:
                (m0, n0), (m1, n1) = (m1, n1), (m0, n0)
            steps = range(math.ceil(m0), math.floor(m1))
            thin, tinted = 0, set()
            for step in steps:
                minor = round(n0 + (step + 0.5 - m0) / (m1 - m0) * (n1 - n0))
                section = (plate.box(step, minor - reach, step + 1, minor + reach + 1) if across
                           else plate.box(minor - reach, step, minor + reach + 1, step + 1))
                if max(section) < 255 - tolerance:
                    thin += 1
                tinted.update(value for value in section if tolerance < value < 255 - tolerance)
            if thin:
                self.fail(f"{label}: no full-ink pixel across it at {thin} of {len(steps)} places")
            if tinted:
                self.fail(f"{label}: tints beside it: {sorted(tinted)[:8]}")

    def check_total_ink(self, ours):
        """The report's total ink of each page against the plates' own, on cells of a millimetre."""
        record = json.loads((self.work / "report.json").read_text())
        reported = {entry["page"]: entry["totalInk"] for entry in record.get("pages", [])}
        noticed = {notice["page"] for notice in record.get("notices", []) if "total ink" in notice["notice"]}
        cell = max(1, round(RESOLUTION / 25.4))
        for page, (expected, region, marks) in sorted(self.fixture.total_ink.items()):
            # Registration marks are left out of the total ink.
            left_out = self.pixel_box(page, *marks) if marks else (0, 0, 0, 0)
            plates = [plate for (p, _), plate in ours.items() if p == page]
            width, height = plates[0].width, plates[0].height
            columns, rows = -(-width // cell), -(-height // cell)
            sums = [0] * (columns * rows)
            for plate in plates:
                for row in range(height):
                    line = plate.coverage[row * width:(row + 1) * width]
                    base = (row // cell) * columns
                    for column, value in enumerate(line):
                        sums[base + column // cell] += value
            most = 0
            for index, total in enumerate(sums):
                column, row = index % columns, index // columns
                if (left_out[0] <= (column + 1) * cell and column * cell <= left_out[2] and
                        left_out[1] <= (row + 1) * cell and row * cell <= left_out[3]):
                    continue
                pixels = min(cell, width - column * cell) * min(cell, height - row * cell)
                most = max(most, 100 * total / (255 * pixels))
            entry = reported.get(page)
            if entry is None:
                self.fail(f"page {page}: the report gives no total ink")
                continue
            if abs(entry["max"] - most) > TOTAL_INK_TOLERANCE or abs(entry["max"] - expected) > TOTAL_INK_TOLERANCE:
                self.fail(f"page {page}: total ink {entry['max']} %, the plates' {most:.1f} %, expected {expected} %")
            # The place is a cell's centre, in points from the page's top left corner.
            x, y = entry["at"]
            x0, y0, x1, y1 = self.fixture.pages[page - 1].media
            left, bottom, w, h = region
            if not (left <= x0 + x <= left + w and bottom <= y1 - y <= bottom + h):
                self.fail(f"page {page}: total ink at {entry['at']} pt, outside the region {region} that holds it")
            if (page in noticed) != (entry["max"] > TOTAL_INK_LIMIT):
                self.fail(f"page {page}: total ink {entry['max']} %, " +
                          ("noticed" if page in noticed else "not noticed") + f" with the limit at {TOTAL_INK_LIMIT} %")

    def check_titles(self, files):
        for (page, name), path in sorted(files.items()):
            status, output = run(["pdfinfo", "-enc", "UTF-8", str(path)])
            info = dict(re.findall(r"(?m)^(\w+):\s*(.*)$", output))
            expected = f"{self.fixture.name}, page {page}, {name}"
            if info.get("Title") != expected:
                self.fail(f"plate {path.name}: Title {info.get('Title')!r}, expected {expected!r}")
            creator = info.get("Creator", "")
            if not creator or creator.startswith("(") or creator.endswith(")"):
                self.fail(f"plate {path.name}: Creator {creator!r} is not plain text")

    def check_plate_fonts(self, files):
        """The font types pdffonts lists on a page's vector plates: the page's own, and no other."""
        for page, expected in self.fixture.plate_fonts.items():
            found = set()
            for (p, name), path in sorted(files.items()):
                if p == page:
                    found |= font_types(path)
            if found != expected:
                self.fail(f"page {page}: the plates hold fonts of types {sorted(found)}, expected {sorted(expected)}")

    def check_failure(self, status, output, files):
        fixture = self.fixture
        if status is None:
            self.fail(f"tarnwick separate {output}")
            return
        if status != 1:
            self.fail(f"tarnwick separate ended with {status}; a page that cannot be drawn ends it with 1: "
                      f"{output.strip()}")
        if "cannot be read as a PDF document" in output:
            self.fail(f"a page's failure blames the whole document: {output.strip()}")
        if not re.search(fixture.failure, output):
            self.fail(f"the output does not match {fixture.failure!r}: {output.strip()}")
        left = [path.name for (page, _), path in files.items() if page == fixture.failing_page]
        if left:
            self.fail(f"plates of page {fixture.failing_page} were written: {left}")

    def run(self):
        fixture = self.fixture
        status, output, files = self.separate()
        if fixture.failure:
            self.check_failure(status, output, files)
            return
        if status != 0:
            self.fail(f"tarnwick separate failed ({status}): {output.strip()}")
            return
        listed = self.listed_inks()
        for page, inks in (fixture.page_inks or {}).items():
            if listed.get(page) != inks:
                self.fail(f"page {page}: tarnwick inks lists {sorted(listed.get(page, []))}, "
                          f"expected {sorted(inks)}")
        for page in range(1, len(fixture.pages) + 1):
            written = {name for p, name in files if p == page}
            if written != listed.get(page, set()):
                self.fail(f"page {page}: plates written {sorted(written)}, inks listed {sorted(listed.get(page, []))}")
        ours = self.render(files)
        if self.against == "raster":
            status, output, raster = self.separate(render="raster", folder="tarnwick-raster")
            if status != 0:
                self.fail(f"tarnwick separate --render raster failed ({status}): {output.strip()}")
                return
            self.compare_with_tiffsep(ours, self.render(raster, "rendered-raster"))
        elif fixture.compare_with_tiffsep:
            reference = self.tiffsep()
            self.compare_with_tiffsep(ours, reference)
            if fixture.lines:
                self.check_lines(reference, "tiffsep's")
        self.check_regions(ours)
        self.check_lines(ours, "tarnwick's")
        if fixture.titled_plates:
            self.check_titles(files)
        if fixture.plate_fonts and self.render_mode != "raster":
            self.check_plate_fonts(files)
        if fixture.total_ink:
            self.check_total_ink(ours)


def main():
    global RESOLUTION
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--work", required=True, type=pathlib.Path)
    parser.add_argument("--render", choices=("vector", "raster", "auto"))
    parser.add_argument("--resolution", type=int, default=RESOLUTION)
    parser.add_argument("--against", choices=("tiffsep", "raster"), default="tiffsep")
    parser.add_argument("case")
    arguments = parser.parse_args()
    RESOLUTION = arguments.resolution
    if arguments.case not in fixtures.FIXTURES:
        sys.exit(f"no fixture named {arguments.case!r}")
    pending = (PENDING if arguments.render == "raster" else
               PENDING_AGAINST_RASTER if arguments.against == "raster" else PENDING_VECTOR)
    if arguments.render != "raster" and arguments.against == "tiffsep" and RESOLUTION > 150:
        pending = {**pending, **PENDING_FINE}
    if arguments.case in pending and os.environ.get("TARNWICK_RUN_PENDING") != "1":
        print(f"pending: {pending[arguments.case]}")
        return PENDING_EXIT
    fixture, pdf_bytes = fixtures.build(fixtures.FIXTURES[arguments.case])
    work = arguments.work / arguments.case
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    case = Case(arguments.program.resolve(), work, fixture, pdf_bytes, arguments.render, arguments.against)
    case.run()
    print(f"{fixture.name}: {fixture.about}")
    for failure in case.failures:
        print(f"  FAIL {failure}")
    if arguments.case in pending:
        print("  (pending)" if case.failures else "  passes now: take it out of the pending cases")
    if case.failures:
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("  ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
