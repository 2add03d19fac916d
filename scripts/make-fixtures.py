#!/usr/bin/env python3
"""Writes the small PDF files the separation comparison runs on: one print-job
feature each, with what each plate must show where.

Every fixture is a FIXTURES entry: its pages (content, size, boxes), the
regions whose plates are known (points from the bottom left of the page's
unrotated user space; each listed plate at that coverage, 1.0 = full ink,
every other plate bare), and what else the comparison checks for it: the inks
each page lists, lines that must print solid, a failure the run must end in,
the plates' document titles. Pages are small (2 inches, 300 pixels at
150 dpi) and most edges lie on a 12 pt grid, whole pixels at 150 dpi, so that
a plate can be compared pixel by pixel.

Usage: make-fixtures.py FOLDER [NAME...]   writes FOLDER/NAME.pdf (default every fixture)
       make-fixtures.py --list             prints the fixtures' names
       make-fixtures.py --list-vector      prints the names of those whose pages stay vector
"""

import dataclasses
import importlib.util
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import zlib

_sample_script = pathlib.Path(__file__).resolve().parent / "make-sample.py"
_spec = importlib.util.spec_from_file_location("make_sample", _sample_script)
_sample = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_sample)
PdfWriter = _sample.PdfWriter

SRGB_PROFILE = pathlib.Path("/usr/share/color/icc/sRGB.icc")
PROCESS = ("Cyan", "Magenta", "Yellow", "Black")


@dataclasses.dataclass
class Page:
    content: str
    media: tuple = (0, 0, 144, 144)
    crop: tuple = None
    rotate: int = 0
    annotations: list = dataclasses.field(default_factory=list)  # (flags, rect, appearance content)
    raw_content: bytes = None  # the content stream's bytes as stored, Flate filter declared


@dataclasses.dataclass
class Region:
    page: int
    x: float
    y: float
    width: float
    height: float
    # plate -> coverage (0..1), or (low, high) for a coverage only known to
    # lie in that range; every plate not named must be bare there
    inks: dict


@dataclasses.dataclass
class Line:
    """A stroke that must print solid: full ink, at least one pixel across
    everywhere along it, and no tint beside it."""
    page: int
    plate: str
    x0: float
    y0: float
    x1: float
    y1: float


@dataclasses.dataclass
class Fixture:
    name: str
    about: str
    pages: list
    regions: list = dataclasses.field(default_factory=list)
    page_inks: dict = None          # page -> the exact set of inks `tarnwick inks --pages` lists
    lines: list = dataclasses.field(default_factory=list)
    # False where tiffsep is not the answer; the regions then say what is
    compare_with_tiffsep: bool = True
    colour_managed: bool = False    # plates through ICC profiles, held to that tolerance
    failure: str = None             # a pattern the output of a run that must fail holds
    failing_page: int = None        # the page that must leave no plates
    # page -> a pattern the report's notice for that page holds: a defect
    # every reader draws past, which the run separates and tells of
    notices: dict = None
    titled_plates: bool = False     # each plate's Title is "<document>, page N, <plate>"
    damage: bool = False            # the cross-reference table points nowhere; readers repair it
    # encrypted with the empty user password, its key length then one the
    # PDF library refuses and qpdf reads past
    wrong_key_length: bool = False
    host_settings: str = ""
    # page -> (the most total ink in percent, the region (x, y, width, height)
    # that holds it, the region of registration marks in All or None):
    # `separate --report` must give it, and a notice above 300 %
    total_ink: dict = None
    # host setting -> ICC profile, for both sides: "working-cmyk-profile"
    # (tiffsep's output profile) and "default-rgb-profile"
    profiles: dict = dataclasses.field(default_factory=dict)
    # page -> the font types (as pdffonts names them) its vector plates hold
    plate_fonts: dict = None
    # options for tiffsep alone: what the document itself tells tarnwick
    tiffsep_options: list = dataclasses.field(default_factory=list)
    # every page has vector plates where the run asks for them (a construct
    # a plate's PDF holds as it is), with no notice of raster plates
    stays_vector: bool = False


def tint(c, m, y, k):
    return f"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [{c} {m} {y} {k}] /N 1 >>"


# Resources a content stream may name; a page gets only those it names.
SPOTS = {
    "CSOrange": ("Tarn Orange", tint(0, 0.55, 1, 0)),
    "CSGreen": ("Wick Green", tint(0.8, 0, 0.7, 0)),
    "CSAll": ("All", tint(1, 1, 1, 1)),
    "CSNone": ("None", tint(0, 0, 0, 1)),
    "CSBlue": ("Tarn Blue", tint(1, 0.6, 0, 0)),
    "CSViolet": ("Wick Violet", tint(0.5, 0.8, 0, 0)),
}
SIXTY_SPOTS = {f"CSSpot{i:02d}": (f"Spot {i:02d}", tint(round(i / 60, 3), round(1 - i / 60, 3), 0.2, 0))
               for i in range(1, 61)}
EXTGSTATES = {
    "GSOverprint": "<< /Type /ExtGState /OP true /op true /OPM 1 >>",
    "GSHalf": "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>",
    "GSMultiply": "<< /Type /ExtGState /BM /Multiply >>",
    "GSScreen": "<< /Type /ExtGState /BM /Screen >>",
    "GSDarken": "<< /Type /ExtGState /BM /Darken >>",
    "GSHue": "<< /Type /ExtGState /BM /Hue >>",
}


class FixtureWriter:
    """Builds one fixture's PDF file, adding each named resource once."""

    def __init__(self):
        self.pdf = PdfWriter()
        self.catalog = self.pdf.reserve()
        self.pages = self.pdf.reserve()
        self.shared = {}
        self.extra_colour_spaces = {}
        self.extra_states = {}
        self.patterns = {}
        self.shadings = {}
        self.fonts = {}
        self.xobjects = {}
        self.properties = {}
        self.catalog_extra = ""

    def once(self, key, make):
        if key not in self.shared:
            self.shared[key] = make()
        return self.shared[key]

    def spot(self, name, alternate_tint):
        return self.once(("spot", name), lambda: self.pdf.add(
            f"[/Separation /{name.replace(' ', '#20')} /DeviceCMYK {self.pdf.add(alternate_tint)} 0 R]"))

    def resources(self, content):
        """The resource dictionary of everything `content` names."""
        names = set(re.findall(r"/([A-Za-z][A-Za-z0-9]*)", content))
        colour_spaces = {}
        for key, (ink, alternate) in {**SPOTS, **SIXTY_SPOTS}.items():
            if key in names:
                colour_spaces[key] = self.spot(ink, alternate)
        for key, number in self.extra_colour_spaces.items():
            if key in names:
                colour_spaces[key] = number
        states = {key: self.once(("gs", key), lambda body=body: self.pdf.add(body))
                  for key, body in EXTGSTATES.items() if key in names}
        states.update({key: number for key, number in self.extra_states.items() if key in names})
        parts = []
        for label, table in (("ColorSpace", colour_spaces), ("ExtGState", states),
                             ("Pattern", {k: v for k, v in self.patterns.items() if k in names}),
                             ("Shading", {k: v for k, v in self.shadings.items() if k in names}),
                             ("Font", {k: v for k, v in self.fonts.items() if k in names}),
                             ("XObject", {k: v for k, v in self.xobjects.items() if k in names}),
                             ("Properties", {k: v for k, v in self.properties.items() if k in names})):
            if table:
                parts.append(f"/{label} << " + " ".join(f"/{k} {v} 0 R" for k, v in sorted(table.items())) + " >>")
        return "<< " + " ".join(parts) + " >>"

    def helvetica_bold(self):
        return self.once("Helvetica-Bold", lambda: self.pdf.add(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"))

    def form(self, content, bbox, extra=""):
        return self.pdf.add_stream(
            f"/Type /XObject /Subtype /Form /BBox [{' '.join(map(str, bbox))}] "
            f"/Resources {self.resources(content)} {extra}", content.encode("latin-1"))

    def tiling_pattern(self, key, cell_content, step, extra=""):
        self.patterns[key] = self.pdf.add_stream(
            f"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 {step} {step}] "
            f"/XStep {step} /YStep {step} /Resources {self.resources(cell_content)} {extra}",
            cell_content.encode("latin-1"))

    def finish(self, pages):
        kids = []
        for page in pages:
            if page.raw_content is not None:
                contents = self.pdf.add(f"<< /Length {len(page.raw_content)} /Filter /FlateDecode >>\nstream\n"
                                        .encode("latin-1") + page.raw_content + b"\nendstream")
            else:
                contents = self.pdf.add_stream("", page.content.encode("latin-1"))
            boxes = f"/MediaBox [{' '.join(map(str, page.media))}]"
            if page.crop:
                boxes += f" /CropBox [{' '.join(map(str, page.crop))}]"
            if page.rotate:
                boxes += f" /Rotate {page.rotate}"
            annotations = ""
            if page.annotations:
                numbers = []
                for flags, rect, appearance in page.annotations:
                    x0, y0, x1, y1 = rect
                    stream = self.form(appearance, (0, 0, x1 - x0, y1 - y0))
                    numbers.append(self.pdf.add(
                        f"<< /Type /Annot /Subtype /Square /Rect [{x0} {y0} {x1} {y1}] /F {flags} "
                        f"/Border [0 0 0] /AP << /N {stream} 0 R >> >>"))
                annotations = " /Annots [" + " ".join(f"{n} 0 R" for n in numbers) + "]"
            kids.append(self.pdf.add(
                f"<< /Type /Page /Parent {self.pages} 0 R {boxes} /Resources {self.resources(page.content)} "
                f"/Contents {contents} 0 R{annotations} >>"))
        self.pdf.set(self.pages, f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>")
        self.pdf.set(self.catalog, f"<< /Type /Catalog /Pages {self.pages} 0 R {self.catalog_extra} >>")
        info = self.pdf.add("<< /Producer (Tarnwick make-fixtures.py) >>")
        return self.pdf.write(self.catalog, info)


def rect(x, y, width, height):
    return f"{x} {y} {width} {height} re f"


# ---------------------------------------------------------------------------
# Features that separate right: they must stay right.

def overprint_and_knockout(writer):
    return Fixture(
        "overprint_and_knockout",
        "a cyan column crossed by magenta and a spot that knock it out, and by yellow and the spot overprinting it",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 60, 120),
            "q /GSOverprint gs 0 0 1 0 k " + rect(48, 12, 60, 24) + " Q",
            "q /GSOverprint gs /CSOrange cs 1 scn " + rect(48, 42, 60, 24) + " Q",
            "/CSOrange cs 0.6 scn " + rect(48, 72, 60, 24),
            "0 1 0 0 k " + rect(48, 102, 60, 24),
        ]))],
        regions=[
            Region(1, 12, 12, 36, 120, {"Cyan": 1}),
            Region(1, 48, 12, 24, 24, {"Cyan": 1, "Yellow": 1}),
            Region(1, 72, 12, 36, 24, {"Yellow": 1}),
            Region(1, 48, 42, 24, 24, {"Cyan": 1, "Tarn Orange": 1}),
            Region(1, 48, 72, 24, 24, {"Tarn Orange": 0.6}),
            Region(1, 48, 102, 24, 24, {"Magenta": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def process_overprint(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    writer.xobjects["ImMask"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
        bytes([0b10000000, 0b01000000]))
    panel = "0 1 0 0 k " + rect(12, 12, 120, 120) + "\n"
    overprints = [
        ("q /GSOverprint gs 1 0 0 0 k " + rect(24, 96, 48, 24) + " Q", (28, 100, 40, 16)),
        ("q /GSOverprint gs 1 0 0 0 K 12 w 24 108 m 72 108 l S Q", (28, 104, 40, 8)),
        ("q /GSOverprint gs BT /F1 40 Tf 1 0 0 0 k 24 30 Td (II) Tj ET Q", None),
        ("q /GSOverprint gs 1 0 0 0 k 48 0 0 48 24 72 cm /ImMask Do Q", (28, 100, 16, 16)),
    ]
    regions = []
    for page, (_, box) in enumerate(overprints, 1):
        regions.append(Region(page, 16, 16, 112, 6, {"Magenta": 1}))
        if box:
            regions.append(Region(page, *box, {"Cyan": 1, "Magenta": 1}))
    return Fixture(
        "process_overprint",
        "pages of process inks alone, each with cyan that overprints a magenta panel, which stays under it: "
        "filled, stroked, as text and through a stencil mask",
        [Page(panel + content) for content, _ in overprints],
        regions=regions,
        page_inks={page: set(PROCESS) for page in range(1, len(overprints) + 1)})


def separation_and_devicen(writer):
    duotone_tint = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ exch dup 0.8 mul exch 0.7 mul 0 exch 4 -1 roll }", compress=False)
    spot_pair_tint = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ exch dup 0.55 mul exch 2 index 0.7 mul add dup 1 gt { pop 1 } if 3 -1 roll 0.8 mul 3 1 roll 0 }", compress=False)
    writer.extra_colour_spaces["CSDuotone"] = writer.pdf.add(
        f"[/DeviceN [/Wick#20Green /Black] /DeviceCMYK {duotone_tint} 0 R]")
    writer.extra_colour_spaces["CSSpotPair"] = writer.pdf.add(
        f"[/DeviceN [/Tarn#20Orange /Wick#20Green] /DeviceCMYK {spot_pair_tint} 0 R]")
    return Fixture(
        "separation_and_devicen",
        "Separation fills at full and half tint, a DeviceN duotone of a spot and Black, a DeviceN of two spots",
        [Page("\n".join([
            "/CSOrange cs 1 scn " + rect(12, 84, 48, 48),
            "/CSOrange cs 0.5 scn " + rect(72, 84, 60, 48),
            "/CSDuotone cs 1 0.45 scn " + rect(12, 12, 48, 60),
            "/CSSpotPair cs 0.3 0.8 scn " + rect(72, 12, 60, 60),
        ]))],
        regions=[
            Region(1, 12, 84, 48, 48, {"Tarn Orange": 1}),
            Region(1, 72, 84, 60, 48, {"Tarn Orange": 0.5}),
            Region(1, 12, 12, 48, 60, {"Wick Green": 1, "Black": 0.45}),
            Region(1, 72, 12, 60, 60, {"Tarn Orange": 0.3, "Wick Green": 0.8}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green"}})


def strokes(writer):
    return Fixture(
        "strokes",
        "a thick black rule, a spot rectangle outline, a dashed magenta rule",
        [Page("\n".join([
            "0 0 0 1 K 6 w 12 120 m 132 120 l S",
            "/CSGreen CS 1 SCN 8 w 30 30 84 60 re S",
            "0 1 0 0 K 4 w [6 6] 0 d 12 12 m 117 12 l S",
        ]))],
        regions=[
            Region(1, 12, 118, 120, 4, {"Black": 1}),
            Region(1, 27, 28, 6, 64, {"Wick Green": 1}),
            Region(1, 42, 42, 60, 36, {}),
            Region(1, 12, 10, 6, 4, {"Magenta": 1}),
            Region(1, 18, 10, 6, 4, {}),
        ],
        page_inks={1: {*PROCESS, "Wick Green"}})


def stroke_edges(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    return Fixture(
        "stroke_edges",
        "round-capped dashes and glyphs outlined 1.5 pt wide, whose edges must be whole pixels",
        [Page("\n".join([
            "q 0 1 0 0 K 4 w 1 J [6 6] 0 d 12 12 m 117 12 l S Q",
            "BT /F1 30 Tf 1 Tr /CSOrange CS 1 SCN 1.5 w 12 60 Td (Hall) Tj ET",
        ]))],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def text(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    return Fixture(
        "text",
        "text filled in a spot and in black",
        [Page("\n".join([
            "BT /F1 40 Tf /CSOrange cs 1 scn 12 90 Td (Tarn) Tj ET",
            "BT /F1 18 Tf 0 0 0 1 k 12 56 Td (Wick valley) Tj ET",
        ]))],
        regions=[Region(1, 100, 12, 36, 30, {})],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def images(writer):
    def image(colour_space, width, height, samples, extra=""):
        return writer.pdf.add_stream(
            f"/Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace {colour_space} "
            f"/BitsPerComponent 8 {extra}", bytes(samples))
    orange = writer.spot("Tarn Orange", SPOTS["CSOrange"][1])
    writer.xobjects["ImCMYK"] = image("/DeviceCMYK", 2, 1, [255, 0, 0, 0, 0, 0, 0, 255])
    writer.xobjects["ImGray"] = image("/DeviceGray", 2, 2, [0, 85, 170, 255])
    writer.xobjects["ImSpot"] = image(f"{orange} 0 R", 2, 1, [255, 102])
    writer.xobjects["ImMask"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
        bytes([0b10000000, 0b01000000]))
    return Fixture(
        "images",
        "blocky images: CMYK, gray, in a spot's Separation space, and a stencil mask filled with a spot",
        [Page("\n".join([
            "q 48 0 0 48 12 84 cm /ImCMYK Do Q",
            "q 48 0 0 48 84 84 cm /ImGray Do Q",
            "q 48 0 0 48 12 12 cm /ImSpot Do Q",
            "q /CSGreen cs 1 scn 48 0 0 48 84 12 cm /ImMask Do Q",
        ]))],
        regions=[
            Region(1, 12, 84, 24, 48, {"Cyan": 1}),
            Region(1, 36, 84, 24, 48, {"Black": 1}),
            # the first row of samples is the top of the image
            Region(1, 84, 108, 24, 24, {"Black": 1}),
            Region(1, 108, 108, 24, 24, {"Black": 2 / 3}),
            Region(1, 84, 84, 24, 24, {"Black": 1 / 3}),
            Region(1, 108, 84, 24, 24, {}),
            Region(1, 12, 12, 24, 48, {"Tarn Orange": 1}),
            Region(1, 36, 12, 24, 48, {"Tarn Orange": 0.4}),
            Region(1, 84, 36, 24, 24, {"Wick Green": 1}),
            Region(1, 108, 36, 24, 24, {}),
            Region(1, 84, 12, 24, 24, {}),
            Region(1, 108, 12, 24, 24, {"Wick Green": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green"}})


def spots_in_forms_and_groups(writer):
    writer.xobjects["FmOrange"] = writer.form("/CSOrange cs 1 scn " + rect(0, 0, 48, 48), (0, 0, 48, 48))
    writer.xobjects["FmInner"] = writer.form("/CSGreen cs 1 scn " + rect(0, 0, 48, 48), (0, 0, 48, 48))
    writer.xobjects["FmOuter"] = writer.form("/FmInner Do", (0, 0, 48, 48))
    writer.xobjects["FmGroup"] = writer.form(
        "/GSHalf gs /CSBlue cs 1 scn " + rect(0, 0, 48, 48), (0, 0, 48, 48),
        "/Group << /S /Transparency /I true /K true >>")
    mask = writer.form("/CSViolet cs 0 scn " + rect(84, 12, 48, 48), (0, 0, 144, 144),
                       "/Group << /S /Transparency /CS /DeviceGray >>")
    writer.extra_states["GSMask"] = writer.pdf.add(
        f"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G {mask} 0 R >> >>")
    return Fixture(
        "spots_in_forms_and_groups",
        "spots in a form, a nested form and a transparency group; a spot only in a soft mask, which paints nothing",
        [Page("\n".join([
            "q 1 0 0 1 12 84 cm /FmOrange Do Q",
            "q 1 0 0 1 84 84 cm /FmOuter Do Q",
            "q 1 0 0 1 12 12 cm /FmGroup Do Q",
            "q /GSMask gs 0 0 0 1 k " + rect(84, 12, 48, 48) + " Q",
        ]))],
        regions=[
            Region(1, 12, 84, 48, 48, {"Tarn Orange": 1}),
            Region(1, 84, 84, 48, 48, {"Wick Green": 1}),
            Region(1, 12, 12, 48, 48, {"Tarn Blue": 0.5}),
            Region(1, 84, 12, 48, 48, {"Black": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green", "Tarn Blue"}})


def all_colorant(writer):
    return Fixture(
        "all_colorant",
        '"All" at full and half tint over a bare page, beside a spot: on every plate, never a plate of its own',
        [Page("\n".join([
            "/CSAll cs 1 scn " + rect(12, 12, 60, 60),
            "/CSAll cs 0.5 scn " + rect(72, 72, 60, 60),
            "/CSOrange cs 1 scn " + rect(84, 12, 36, 36),
        ]))],
        regions=[
            Region(1, 12, 12, 60, 60, {ink: 1 for ink in (*PROCESS, "Tarn Orange")}),
            Region(1, 72, 72, 60, 60, {ink: 0.5 for ink in (*PROCESS, "Tarn Orange")}),
            Region(1, 84, 12, 36, 36, {"Tarn Orange": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def transparency_with_spots(writer):
    return Fixture(
        "transparency_with_spots",
        "a half-transparent spot over cyan and over paper, a spot multiplied over another",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 72, 60, 60),
            "q /GSHalf gs /CSOrange cs 1 scn " + rect(36, 84, 84, 36) + " Q",
            "/CSOrange cs 1 scn " + rect(12, 12, 60, 48),
            "q /GSMultiply gs /CSGreen cs 1 scn " + rect(48, 12, 72, 48) + " Q",
        ]))],
        regions=[
            Region(1, 12, 72, 24, 60, {"Cyan": 1}),
            Region(1, 36, 84, 36, 36, {"Cyan": 0.5, "Tarn Orange": 0.5}),
            Region(1, 72, 84, 48, 36, {"Tarn Orange": 0.5}),
            Region(1, 12, 12, 36, 48, {"Tarn Orange": 1}),
            Region(1, 48, 12, 24, 48, {"Tarn Orange": 1, "Wick Green": 1}),
            Region(1, 72, 12, 48, 48, {"Wick Green": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green"}})


def opacity_with_spots(writer):
    writer.xobjects["FmPair"] = writer.form(
        "/CSGreen cs 1 scn " + rect(0, 0, 60, 48) + "\n0 0 0 1 k " + rect(36, 0, 60, 48),
        (0, 0, 96, 48), "/Group << /S /Transparency >>")
    return Fixture(
        "opacity_with_spots",
        "a half-transparent spot over cyan and over paper; a group drawn at half opacity, whose black "
        "knocks out its spot inside the group before the group is mixed with the page",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 84, 60, 48),
            "q /GSHalf gs /CSOrange cs 1 scn " + rect(36, 96, 84, 24) + " Q",
            "q 1 0 0 1 12 12 cm /GSHalf gs /FmPair Do Q",
        ]))],
        regions=[
            Region(1, 12, 84, 24, 48, {"Cyan": 1}),
            Region(1, 36, 96, 36, 24, {"Cyan": 0.5, "Tarn Orange": 0.5}),
            Region(1, 72, 96, 48, 24, {"Tarn Orange": 0.5}),
            Region(1, 12, 12, 36, 48, {"Wick Green": 0.5}),
            Region(1, 48, 12, 60, 48, {"Black": 0.5}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green"}})


def blend_modes_on_one_ink(writer):
    strips = []
    for state, y in (("GSMultiply", 12), ("GSScreen", 54), ("GSDarken", 96)):
        strips.append(f"q /{state} gs 0.5 0 0 0 k " + rect(12, y, 60, 36) +
                      " /CSOrange cs 0.5 scn " + rect(72, y, 60, 36) + " Q")
    return Fixture(
        "blend_modes_on_one_ink",
        "half cyan and half of a spot multiplied, screened and darkened over 60 % of the same ink: "
        "an ink blends on the complement of its tint",
        [Page("\n".join([
            "0.6 0 0 0 k " + rect(12, 12, 60, 120),
            "/CSOrange cs 0.6 scn " + rect(72, 12, 60, 120),
            *strips,
        ]))],
        regions=[
            Region(1, 12, 12, 60, 36, {"Cyan": 0.8}),
            Region(1, 72, 12, 60, 36, {"Tarn Orange": 0.8}),
            Region(1, 12, 54, 60, 36, {"Cyan": 0.3}),
            Region(1, 72, 54, 60, 36, {"Tarn Orange": 0.3}),
            Region(1, 12, 96, 60, 36, {"Cyan": 0.6}),
            Region(1, 72, 96, 60, 36, {"Tarn Orange": 0.6}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def hue_blend(writer):
    return Fixture(
        "hue_blend",
        "magenta blended in Hue over cyan, which mixes the inks with one another",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 72, 120),
            "q /GSHue gs 0 1 0 0 k " + rect(48, 36, 84, 72) + " Q",
        ]))],
        regions=[
            Region(1, 12, 12, 36, 120, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS}})


def whole_alpha_mask(writer):
    """A graphics state of an alpha soft mask that lets everything through."""
    mask = writer.form(rect(0, 0, 144, 144), (0, 0, 144, 144), "/Group << /S /Transparency >>")
    writer.extra_states["GSWholeMask"] = writer.pdf.add(
        f"<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G {mask} 0 R >> >>")


def hue_blend_under_a_soft_mask(writer):
    whole_alpha_mask(writer)
    return Fixture(
        "hue_blend_under_a_soft_mask",
        "magenta blended in Hue over cyan through a soft mask: no image of it alone can stand in its place",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 72, 120),
            "q /GSWholeMask gs /GSHue gs 0 1 0 0 k " + rect(48, 36, 84, 72) + " Q",
        ]))],
        regions=[
            Region(1, 12, 12, 36, 120, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS}})


def objects_without_a_vector_form_beyond_the_bound(writer):
    squares = [f"q /GSHue gs 0 1 0 0 k {rect(12 + 14 * (i % 9), 12 + 14 * (i // 9), 10, 10)} Q" for i in range(65)]
    return Fixture(
        "objects_without_a_vector_form_beyond_the_bound",
        "65 squares of magenta blended in Hue over cyan, each without a vector form: more than a page's vector "
        "plates draw as images",
        [Page("1 0 0 0 k " + rect(12, 12, 120, 120) + "\n" + "\n".join(squares))],
        page_inks={1: {*PROCESS}})


def image_with_colour_key_mask(writer):
    key, yellow = bytes([0, 255, 0, 0]), bytes([0, 0, 255, 0])
    writer.xobjects["ImKeyed"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
        "/Mask [0 0 250 255 0 0 0 0]", key + yellow + yellow + key)
    return Fixture(
        "image_with_colour_key_mask",
        "an image whose magenta samples a colour key masks out, over cyan: the cyan shows through them; drawn "
        "as an image of its own area inside the vector plates",
        [Page("1 0 0 0 k " + rect(12, 12, 120, 120) + "\nq 72 0 0 72 36 36 cm /ImKeyed Do Q")],
        regions=[
            Region(1, 38, 74, 32, 32, {"Cyan": 1}),
            Region(1, 74, 74, 32, 32, {"Yellow": 1}),
            Region(1, 38, 38, 32, 32, {"Yellow": 1}),
            Region(1, 74, 38, 32, 32, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS}}, stays_vector=True)


def soft_masked_image_with_colour_key_mask(writer):
    key, yellow = bytes([0, 255, 0, 0]), bytes([0, 0, 255, 0])
    opaque = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", bytes([255] * 4))
    writer.xobjects["ImKeyedMasked"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
        f"/Mask [0 0 250 255 0 0 0 0] /SMask {opaque} 0 R", key + yellow + yellow + key)
    return Fixture(
        "soft_masked_image_with_colour_key_mask",
        "an image with a colour key mask and a soft mask of its own, over cyan: the soft mask overrides the colour "
        "key, as the PDF model says (tiffsep applies the key as well); the image and its mask are one object, "
        "drawn as an image of its own area inside the vector plates",
        [Page("1 0 0 0 k " + rect(12, 12, 120, 120) + "\nq 72 0 0 72 36 36 cm /ImKeyedMasked Do Q")],
        regions=[
            Region(1, 38, 74, 32, 32, {"Magenta": 1}),
            Region(1, 74, 74, 32, 32, {"Yellow": 1}),
            Region(1, 38, 38, 32, 32, {"Yellow": 1}),
            Region(1, 74, 38, 32, 32, {"Magenta": 1}),
            Region(1, 14, 14, 20, 116, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS}}, compare_with_tiffsep=False, stays_vector=True)


def object_drawn_as_an_image(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    return Fixture(
        "object_drawn_as_an_image",
        "magenta blended in Hue over cyan, partly clipped away, which has no vector form and is drawn as an "
        "image of its own area; the text beside it and over it stays text",
        [Page("\n".join([
            "BT /F1 14 Tf 0 0 0 1 k 12 116 Td (Beside) Tj ET",
            "1 0 0 0 k " + rect(12, 12, 72, 72),
            "q 12 12 96 120 re W n /GSHue gs 0 1 0 0 k " + rect(48, 24, 72, 48) + " Q",
            "BT /F1 14 Tf 0 0 0 1 k 54 42 Td (Over) Tj ET",
        ]))],
        regions=[
            Region(1, 12, 12, 36, 72, {"Cyan": 1}),
            Region(1, 96, 84, 36, 24, {}),
        ],
        page_inks={1: {*PROCESS}}, plate_fonts={1: {"Type 1C"}}, stays_vector=True)


def alpha_soft_mask_with_spots(writer):
    mask = writer.form("0 0 0 1 k " + rect(12, 12, 60, 120) + "\n/GSHalf gs " + rect(72, 12, 60, 60),
                       (0, 0, 144, 144), "/Group << /S /Transparency >>")
    writer.extra_states["GSAlphaMask"] = writer.pdf.add(
        f"<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G {mask} 0 R >> >>")
    return Fixture(
        "alpha_soft_mask_with_spots",
        "a spot over cyan through an alpha soft mask: whole where the mask is opaque, half where it is "
        "half-transparent, nothing where it is empty",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 120, 120),
            "q /GSAlphaMask gs /CSOrange cs 1 scn " + rect(12, 12, 120, 120) + " Q",
        ]))],
        regions=[
            Region(1, 12, 12, 60, 120, {"Tarn Orange": 1}),
            Region(1, 72, 12, 60, 60, {"Cyan": 0.5, "Tarn Orange": 0.5}),
            Region(1, 72, 72, 60, 60, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def overprint_inside_transparency(writer):
    writer.extra_states["GSHalfOverprint"] = writer.pdf.add(
        "<< /Type /ExtGState /OP true /op true /OPM 1 /ca 0.5 /CA 0.5 >>")
    return Fixture(
        "overprint_inside_transparency",
        "a half-transparent spot that overprints cyan: the cyan stays whole below it",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 72, 120),
            "q /GSHalfOverprint gs /CSOrange cs 1 scn " + rect(48, 36, 84, 72) + " Q",
        ]))],
        regions=[
            Region(1, 12, 12, 36, 120, {"Cyan": 1}),
            Region(1, 48, 36, 36, 72, {"Cyan": 1, "Tarn Orange": 0.5}),
            Region(1, 84, 36, 48, 72, {"Tarn Orange": 0.5}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def knockout_group_with_opacity(writer):
    writer.xobjects["FmKnockoutHalf"] = writer.form(
        "1 0 0 0 k " + rect(0, 0, 72, 120) + "\n/GSHalf gs /CSOrange cs 1 scn " + rect(36, 24, 84, 72),
        (0, 0, 120, 120), "/Group << /S /Transparency /K true >>")
    return Fixture(
        "knockout_group_with_opacity",
        "in a knockout group, a half-transparent spot over cyan painted before it in the group mixes with the "
        "paper below the group, not with the cyan",
        [Page("q 1 0 0 1 12 12 cm /FmKnockoutHalf Do Q")],
        regions=[
            Region(1, 12, 12, 36, 120, {"Cyan": 1}),
            Region(1, 48, 36, 84, 72, {"Tarn Orange": 0.5}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def knockout_group_with_spots(writer):
    writer.xobjects["FmKnockout"] = writer.form(
        "1 0 0 0 k " + rect(0, 0, 72, 72) + "\n/GSOverprint gs /CSOrange cs 1 scn " + rect(36, 36, 72, 72),
        (0, 0, 120, 120), "/Group << /S /Transparency /K true >>")
    return Fixture(
        "knockout_group_with_spots",
        "in a knockout group, a spot that overprints still knocks out the cyan painted before it in the group",
        [Page("q 1 0 0 1 12 12 cm /FmKnockout Do Q")],
        regions=[
            Region(1, 12, 12, 72, 36, {"Cyan": 1}),
            Region(1, 48, 48, 36, 36, {"Tarn Orange": 1}),
            Region(1, 84, 84, 36, 36, {"Tarn Orange": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def gray(writer):
    return Fixture(
        "gray",
        "DeviceGray fills and a stroke on Black only, and white knocking out cyan",
        [Page("\n".join([
            "0.3 g " + rect(12, 84, 48, 48),
            "0 g " + rect(72, 84, 60, 48),
            "1 0 0 0 k " + rect(12, 12, 120, 60),
            "1 g " + rect(48, 24, 48, 36),
            "0.5 G 6 w 12 78 m 132 78 l S",
        ]))],
        regions=[
            Region(1, 12, 84, 48, 48, {"Black": 0.7}),
            Region(1, 72, 84, 60, 48, {"Black": 1}),
            Region(1, 12, 12, 36, 60, {"Cyan": 1}),
            Region(1, 48, 24, 48, 36, {}),
            Region(1, 12, 76, 120, 4, {"Black": 0.5}),
        ],
        page_inks={1: set(PROCESS)})


def rotation_and_crop_box(writer):
    content = "\n".join([
        "0 0 0 1 k " + rect(0, 0, 24, 144),
        "1 0 0 0 k " + rect(36, 24, 48, 36),
        "0 0 1 0 k " + rect(96, 72, 48, 48),
        "0 1 0 0 k " + rect(156, 84, 36, 24),
    ])
    turns = (90, 180, 270)
    return Fixture(
        "rotation_and_crop_box",
        "pages turned a quarter, a half and three quarters clockwise whose crop box cuts off a black panel "
        "and half a magenta one",
        [Page(content, media=(0, 0, 216, 144), crop=(24, 12, 168, 132), rotate=turn) for turn in turns],
        regions=[region for page in range(1, len(turns) + 1) for region in (
            Region(page, 36, 24, 48, 36, {"Cyan": 1}),
            Region(page, 96, 72, 48, 48, {"Yellow": 1}),
            Region(page, 156, 84, 12, 24, {"Magenta": 1}),
            Region(page, 24, 12, 12, 120, {}),
        )],
        page_inks={page: set(PROCESS) for page in range(1, len(turns) + 1)})


def repaired_damaged_file(writer):
    fixture = Fixture(
        "repaired_damaged_file",
        "a file whose cross-reference table points nowhere, which readers rebuild",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\n/CSGreen cs 1 scn " + rect(72, 72, 60, 60))],
        regions=[Region(1, 12, 12, 60, 60, {"Cyan": 1}), Region(1, 72, 72, 60, 60, {"Wick Green": 1})],
        page_inks={1: {*PROCESS, "Wick Green"}})
    fixture.damage = True
    return fixture


# ---------------------------------------------------------------------------
# Colour managed: RGB, ICC-based, CIE-based colour through the working CMYK profile.

RGB_SWATCHES = [(0, 0, 1), (0.2, 0.4, 0.6), (0, 0, 0), (1, 0.5, 0), (0.6, 0.9, 0.3), (0.5, 0.5, 0.5)]


def swatches(colour_operator, colours):
    cells = []
    for index, colour in enumerate(colours):
        x = 12 + (index % 3) * 42
        y = 84 - (index // 3) * 60
        cells.append(f"{' '.join(str(c) for c in colour)} {colour_operator} " + rect(x, y, 36, 48))
    return "\n".join(cells)


def colour_managed(name, about, content):
    return Fixture(name, about, [Page(content)], colour_managed=True)


def device_rgb(writer):
    return colour_managed("device_rgb", "DeviceRGB swatches: blue, a mid blue, black, orange, green, gray",
                          swatches("rg", RGB_SWATCHES))


def device_rgb_other_profiles(writer):
    fixture = colour_managed("device_rgb_other_profiles",
                             "the DeviceRGB swatches from another RGB profile into another working CMYK profile",
                             swatches("rg", RGB_SWATCHES))
    fixture.profiles = {"working-cmyk-profile": "/usr/share/color/icc/ghostscript/ps_cmyk.icc",
                        "default-rgb-profile": "/usr/share/color/icc/ghostscript/a98.icc"}
    return fixture


def icc_based_srgb(writer):
    writer.extra_colour_spaces["CSsRGB"] = writer.pdf.add(
        f"[/ICCBased {writer.pdf.add_stream('/N 3', SRGB_PROFILE.read_bytes())} 0 R]")
    return colour_managed("icc_based_srgb", "ICCBased sRGB swatches", prefixed_swatches("CSsRGB", RGB_SWATCHES))


def cal_rgb(writer):
    writer.extra_colour_spaces["CSCalRGB"] = writer.pdf.add(
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
        "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]")
    return colour_managed("cal_rgb", "CalRGB swatches with sRGB's primaries and a 2.2 gamma",
                          prefixed_swatches("CSCalRGB", RGB_SWATCHES))


def lab(writer):
    writer.extra_colour_spaces["CSLab"] = writer.pdf.add(
        "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]")
    return colour_managed("lab", "Lab swatches: a deep blue, a red, a mid gray, a light green, near black, a yellow",
                          prefixed_swatches("CSLab", [(30, 20, -60), (50, 70, 40), (50, 0, 0),
                                                      (80, -40, 30), (10, 0, 0), (90, -5, 80)]))


def rgb_image(writer):
    samples = []
    for colour in RGB_SWATCHES:
        samples += [round(c * 255) for c in colour]
    writer.xobjects["ImRGB"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        bytes(samples))
    return colour_managed("rgb_image", "a blocky DeviceRGB image of the RGB swatches",
                          "q 120 0 0 96 12 24 cm /ImRGB Do Q")


def prefixed_swatches(colour_space, colours):
    return "\n".join(f"/{colour_space} cs " + line for line in swatches("scn", colours).split("\n"))


def cal_gray(writer):
    writer.extra_colour_spaces["CSCalGray"] = writer.pdf.add(
        "[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 1 >>]")
    return Fixture(
        "cal_gray",
        "CalGray swatches, which print on Black alone like DeviceGray",
        [Page("\n".join([
            "/CSCalGray cs 0 scn " + rect(12, 72, 48, 60),
            "/CSCalGray cs 0.5 scn " + rect(72, 72, 60, 60),
            "/CSCalGray cs 1 scn " + rect(12, 12, 120, 48),
        ]))],
        regions=[
            Region(1, 12, 72, 48, 60, {"Black": 1}),
            Region(1, 72, 72, 60, 60, {"Black": (0.1, 0.9)}),
            Region(1, 12, 12, 120, 48, {}),
        ],
        page_inks={1: set(PROCESS)},
        # tiffsep takes CalGray through ICC profiles onto all four process plates
        compare_with_tiffsep=False)



# ICC profiles of our own (version 2, matrix and tone curves), so that the
# fixtures do not depend on which profiles a machine has installed.

D50 = (0.9642, 1.0, 0.8249)
D65_XY = (0.3127, 0.3290)


def xyz_of(x, y, luminance=1.0):
    return (x / y * luminance, luminance, (1 - x - y) / y * luminance)


def matrix_product(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def inverse(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def apply(m, v):
    return [sum(m[i][k] * v[k] for k in range(3)) for i in range(3)]


BRADFORD = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]


def colorants_d50(primaries, white_xy):
    """The XYZ of each primary at full value, adapted from the white point
    to D50 (Bradford), as an ICC profile holds them."""
    columns = [xyz_of(x, y) for x, y in primaries]
    white = xyz_of(*white_xy)
    m = [[columns[j][i] for j in range(3)] for i in range(3)]
    scale = apply(inverse(m), white)
    m = [[m[i][j] * scale[j] for j in range(3)] for i in range(3)]
    source, target = apply(BRADFORD, white), apply(BRADFORD, D50)
    adapt = matrix_product(inverse(BRADFORD), matrix_product(
        [[target[i] / source[i] if i == j else 0 for j in range(3)] for i in range(3)], BRADFORD))
    m = matrix_product(adapt, m)
    return [tuple(m[i][j] for i in range(3)) for j in range(3)]


def s15f16(value):
    return struct.pack(">i", round(value * 65536))


def xyz_tag(xyz):
    return b"XYZ \0\0\0\0" + b"".join(s15f16(v) for v in xyz)


def gamma_curve(gamma):
    return b"curv\0\0\0\0" + struct.pack(">IH", 1, round(gamma * 256)) + b"\0\0"


def table_curve(function, entries=1024):
    values = [round(min(max(function(i / (entries - 1)), 0), 1) * 65535) for i in range(entries)]
    return b"curv\0\0\0\0" + struct.pack(f">I{entries}H", entries, *values)


def description_tag(text):
    ascii_text = text.encode("ascii") + b"\0"
    return (b"desc\0\0\0\0" + struct.pack(">I", len(ascii_text)) + ascii_text +
            struct.pack(">II", 0, 0) + struct.pack(">HB", 0, 0) + b"\0" * 67)


def icc_profile(description, colour_space, tags):
    """An ICC display profile: the header, the tag table and the tags."""
    tags = [(b"desc", description_tag(description)), (b"cprt", b"text\0\0\0\0Public domain\0"),
            (b"wtpt", xyz_tag(D50))] + tags
    table_size = 4 + 12 * len(tags)
    offset = 128 + table_size
    table, data = struct.pack(">I", len(tags)), b""
    for signature, body in tags:
        padded = body + b"\0" * (-len(body) % 4)
        table += signature + struct.pack(">II", offset + len(data), len(body))
        data += padded
    size = 128 + table_size + len(data)
    header = (struct.pack(">I", size) + b"\0" * 4 + bytes([2, 0x10, 0, 0]) + b"mntr" + colour_space + b"XYZ " +
              b"\0" * 12 + b"acsp" + b"\0" * 24 + struct.pack(">I", 0) + b"".join(s15f16(v) for v in D50) +
              b"\0" * 48)
    assert len(header) == 128
    return header + table + data


def rgb_profile(description, primaries, white_xy, curve):
    red, green, blue = colorants_d50(primaries, white_xy)
    return icc_profile(description, b"RGB ", [(b"rXYZ", xyz_tag(red)), (b"gXYZ", xyz_tag(green)),
                                              (b"bXYZ", xyz_tag(blue)), (b"rTRC", curve), (b"gTRC", curve),
                                              (b"bTRC", curve)])


def l_star(value):
    """CIE lightness as a tone curve: relative luminance of L* = 100 value."""
    lightness = 100 * value
    return ((lightness + 16) / 116) ** 3 if lightness > 8 else lightness / 903.3


# Adobe RGB (1998)'s primaries and tone curve; an L*-RGB with ECI RGB's
# primaries under D50; a wide gamut with ROMM RGB's primaries and gamma 1.8.
ADOBE_RGB_LIKE = rgb_profile("Tarnwick Adobe-RGB-like", ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06)), D65_XY,
                             gamma_curve(563 / 256))
L_STAR_RGB = rgb_profile("Tarnwick L*-RGB", ((0.67, 0.33), (0.21, 0.71), (0.14, 0.08)), (0.3457, 0.3585),
                         table_curve(l_star))
WIDE_GAMUT_RGB = rgb_profile("Tarnwick wide-gamut RGB", ((0.7347, 0.2653), (0.1596, 0.8404), (0.0366, 0.0001)),
                             (0.3457, 0.3585), gamma_curve(1.8))
LINEAR_GRAY = icc_profile("Tarnwick linear gray", b"GRAY", [(b"kTRC", gamma_curve(1.0))])


def device_gray_black(luminance):
    """The Black a gray of this relative luminance prints at: the tint of
    device gray (sRGB's tone curve, Ghostscript's default gray profile) that
    shows it."""
    gray = 12.92 * luminance if luminance <= 0.0031308 else 1.055 * luminance ** (1 / 2.4) - 0.055
    return 1 - gray


ICC_RGB_SWATCHES = [(0, 1, 0), (0.2, 0.4, 0.6), (1, 0.5, 0), (0.6, 0.9, 0.3), (0.5, 0.5, 0.5), (0.9, 0.1, 0.3)]


def icc_based_rgb_profiles(writer):
    pages = []
    for index, profile in enumerate((ADOBE_RGB_LIKE, L_STAR_RGB, WIDE_GAMUT_RGB)):
        stream = writer.pdf.add_stream("/N 3 /Alternate /DeviceRGB", profile)
        key = f"CSProfile{index}"
        writer.extra_colour_spaces[key] = writer.pdf.add(f"[/ICCBased {stream} 0 R]")
        samples = bytes(round(c * 255) for colour in ICC_RGB_SWATCHES for c in colour)
        # the image names its colour space directly, the fills through the resources
        writer.xobjects[f"ImProfile{index}"] = writer.pdf.add_stream(
            f"/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace [/ICCBased {stream} 0 R] "
            "/BitsPerComponent 8", samples)
        pages.append(Page(prefixed_swatches(key, ICC_RGB_SWATCHES)))
        pages.append(Page(f"q 120 0 0 96 12 24 cm /ImProfile{index} Do Q"))
    # The Adobe-RGB-like profile once more: an indexed image over it, a spot
    # whose alternate it is; and a profile that is no profile, which leaves
    # its colour space as its alternate. (An axial shading in RGB steps
    # otherwise than tiffsep's by more than this tolerance, profile or not.)
    adobe = writer.pdf.add(f"[/ICCBased {writer.pdf.add_stream('/N 3', ADOBE_RGB_LIKE)} 0 R]")
    palette = "".join(f"{round(c * 255):02x}" for colour in ICC_RGB_SWATCHES[:4] for c in colour)
    writer.xobjects["ImIndexedProfile"] = writer.pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace [/Indexed {adobe} 0 R 3 <{palette}>] "
        "/BitsPerComponent 8", bytes([0, 1, 2, 3]))
    writer.extra_colour_spaces["CSSpotOverProfile"] = writer.pdf.add(
        f"[/Separation /Tarn#20Leaf {adobe} 0 R {writer.pdf.add('<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 1 0] /N 1 >>')} 0 R]")
    broken = writer.pdf.add_stream("/N 3 /Alternate /DeviceRGB", b"not a profile at all, only words")
    writer.extra_colour_spaces["CSBrokenProfile"] = writer.pdf.add(f"[/ICCBased {broken} 0 R]")
    pages.append(Page("\n".join([
        "q 60 0 0 60 12 72 cm /ImIndexedProfile Do Q",
        "/CSBrokenProfile cs 0 1 0 scn " + rect(12, 12, 60, 48),
        "/CSSpotOverProfile cs 1 scn " + rect(84, 12, 48, 48),
    ])))
    return Fixture("icc_based_rgb_profiles",
                   "ICCBased RGB swatches and an image of them through three embedded profiles: "
                   "Adobe-RGB-like, L*-RGB and a wide gamut, a page of swatches and a page of the image each; "
                   "an indexed image and a spot's alternate over the first, and a damaged profile, which "
                   "separates as its alternate",
                   pages, colour_managed=True)


def cal_rgb_gammas_and_matrix(writer):
    sRGB_matrix = "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]"
    # ROMM RGB's primaries under D50
    wide_matrix = "/Matrix [0.7977 0.2880 0.0000 0.1352 0.7119 0.0000 0.0313 0.0001 0.8249]"
    spaces = {
        "CSCalGamma1": f"/WhitePoint [0.9505 1 1.089] /Gamma [1 1 1] {sRGB_matrix}",
        "CSCalGamma3": f"/WhitePoint [0.9505 1 1.089] /Gamma [3 3 3] {sRGB_matrix}",
        "CSCalWide": f"/WhitePoint [0.9642 1 0.8249] /Gamma [1.8 1.8 1.8] {wide_matrix}",
    }
    pages = []
    for key, parameters in spaces.items():
        writer.extra_colour_spaces[key] = writer.pdf.add(f"[/CalRGB << {parameters} >>]")
        pages.append(Page(prefixed_swatches(key, ICC_RGB_SWATCHES)))
    return Fixture("cal_rgb_gammas_and_matrix",
                   "CalRGB swatches at gamma 1 and 3 with sRGB's primaries, and at gamma 1.8 with a wide "
                   "matrix, a page each: each page's own plates",
                   pages, colour_managed=True)


def gray_with_profiles(writer):
    writer.extra_colour_spaces["CSCalGray1"] = writer.pdf.add(
        "[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 1 >>]")
    writer.extra_colour_spaces["CSCalGray5"] = writer.pdf.add(
        "[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 5 >>]")
    linear = writer.pdf.add_stream("/N 1 /Alternate /DeviceGray", LINEAR_GRAY)
    writer.extra_colour_spaces["CSLinearGray"] = writer.pdf.add(f"[/ICCBased {linear} 0 R]")
    writer.xobjects["ImLinearGray"] = writer.pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace [/ICCBased {linear} 0 R] "
        "/BitsPerComponent 8", bytes([191, 64]))
    return Fixture(
        "gray_with_profiles",
        "gray 0.75 in CalGray at gamma 1 and 5 and in an ICCBased linear gray, fills and an image: "
        "each on Black alone, at the tint of the device gray that shows the same gray",
        [Page("\n".join([
            "/CSCalGray1 cs 0.75 scn " + rect(12, 84, 36, 48),
            "/CSCalGray5 cs 0.75 scn " + rect(54, 84, 36, 48),
            "/CSLinearGray cs 0.75 scn " + rect(96, 84, 36, 48),
            "q 72 0 0 48 12 12 cm /ImLinearGray Do Q",
            "/CSCalGray5 cs 0.5 scn " + rect(96, 12, 36, 48),
        ]))],
        regions=[
            Region(1, 12, 84, 36, 48, {"Black": device_gray_black(0.75)}),
            Region(1, 54, 84, 36, 48, {"Black": device_gray_black(0.75 ** 5)}),
            Region(1, 96, 84, 36, 48, {"Black": device_gray_black(0.75)}),
            Region(1, 12, 12, 36, 48, {"Black": device_gray_black(191 / 255)}),
            Region(1, 48, 12, 36, 48, {"Black": device_gray_black(64 / 255)}),
            Region(1, 96, 12, 36, 48, {"Black": device_gray_black(0.5 ** 5)}),
        ],
        page_inks={1: set(PROCESS)},
        # tiffsep takes gray with a profile through ICC profiles onto all four process plates
        compare_with_tiffsep=False)


PS_CMYK_PROFILE = pathlib.Path("/usr/share/color/icc/ghostscript/ps_cmyk.icc")


def with_pdfx_output_intent(writer, name, about, profile_file=PS_CMYK_PROFILE):
    """RGB swatches in a document whose PDF/X output intent is Ghostscript's
    ps_cmyk profile, not the host's default working CMYK."""
    profile = writer.pdf.add_stream("/N 4", profile_file.read_bytes())
    intent = writer.pdf.add("<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom) "
                            f"/Info (ps_cmyk) /DestOutputProfile {profile} 0 R >>")
    writer.catalog_extra = f"/OutputIntents [{intent} 0 R]"
    return Fixture(name, about, [Page(swatches("rg", RGB_SWATCHES))], colour_managed=True)


def pdfx_output_intent(writer):
    fixture = with_pdfx_output_intent(writer, "pdfx_output_intent",
                                      "RGB swatches separated into the document's PDF/X output intent")
    fixture.notices = {1: r"separated into the document's PDF/X output intent \"Artifex PS CMYK"}
    # tiffsep takes the output intent for its output profile when asked to
    fixture.tiffsep_options = ["-dUsePDFX3Profile"]
    return fixture


def pdfx_output_intent_overridden(writer):
    fixture = with_pdfx_output_intent(writer, "pdfx_output_intent_overridden",
                                      "RGB swatches of a PDF/X document separated into the working CMYK "
                                      "profile the settings name")
    fixture.profiles = {"working-cmyk-profile": "/usr/share/color/icc/ghostscript/default_cmyk.icc"}
    fixture.notices = {1: r"working CMYK profile of the settings, not the document's PDF/X output intent"}
    return fixture


def pdfx_output_intent_unusable(writer):
    fixture = with_pdfx_output_intent(writer, "pdfx_output_intent_unusable",
                                      "RGB swatches of a document whose PDF/X output intent holds an RGB "
                                      "profile: separated into the working CMYK profile", SRGB_PROFILE)
    fixture.notices = {1: r"output intent cannot be used; separated into the working CMYK profile"}
    return fixture


CMYK_SWATCHES = [(1, 0, 0, 0), (0.2, 0.4, 0.6, 0.1), (0, 0, 0, 1), (0, 0.7, 0.9, 0), (0.5, 0, 0.2, 0.3), (0.3, 0.3, 0.3, 0)]


def icc_based_cmyk(writer, name, about):
    """CMYK swatches in an ICCBased colour space with Ghostscript's ps_cmyk
    profile, another profile than the host's working CMYK."""
    profile = writer.pdf.add_stream("/N 4 /Alternate /DeviceCMYK", PS_CMYK_PROFILE.read_bytes())
    writer.extra_colour_spaces["CSPsCmyk"] = writer.pdf.add(f"[/ICCBased {profile} 0 R]")
    return Fixture(name, about, [Page(prefixed_swatches("CSPsCmyk", CMYK_SWATCHES))])


def icc_based_cmyk_kept(writer):
    fixture = icc_based_cmyk(writer, "icc_based_cmyk_kept",
                             "ICCBased CMYK swatches, which keep their numbers, as prepress expects")
    fixture.regions = []
    for index, colour in enumerate(CMYK_SWATCHES):
        x = 12 + (index % 3) * 42
        y = 84 - (index // 3) * 60
        fixture.regions.append(Region(1, x, y, 36, 48, {ink: value for ink, value in zip(PROCESS, colour) if value}))
    # tiffsep converts them through their profile into its output profile
    fixture.compare_with_tiffsep = False
    return fixture


def icc_based_cmyk_converted(writer):
    fixture = icc_based_cmyk(writer, "icc_based_cmyk_converted",
                             "ICCBased CMYK swatches converted through their profile into the working CMYK, "
                             "as the settings ask")
    fixture.host_settings = "embedded-cmyk-profiles = convert\n"
    fixture.colour_managed = True
    return fixture


def blend_modes_in_rgb_groups(writer):
    writer.extra_states["GSDifferenceRgb"] = writer.pdf.add("<< /Type /ExtGState /BM /Difference >>")
    writer.extra_states["GSMultiplyRgb"] = writer.pdf.add("<< /Type /ExtGState /BM /Multiply >>")
    inside = "\n".join([
        "0.2 0.6 0.9 rg " + rect(12, 12, 72, 120),
        "/GSDifferenceRgb gs 0.9 0.8 0.3 rg " + rect(48, 12, 72, 60),
        "/CSOrange cs 0.5 scn " + rect(48, 84, 72, 48),
        "/GSMultiplyRgb gs /CSOrange cs 1 scn " + rect(96, 84, 36, 48),
    ])
    writer.xobjects["FmRgbGroup"] = writer.form(
        inside, (0, 0, 144, 144), "/Group << /S /Transparency /CS /DeviceRGB /I true >>")
    return Fixture(
        "blend_modes_in_rgb_groups",
        "an isolated group whose colour space is RGB: a Difference of two RGB colours blends in RGB before "
        "it is separated, a spot multiplies on its own plate",
        [Page("/FmRgbGroup Do")],
        page_inks={1: {*PROCESS, "Tarn Orange"}},
        colour_managed=True)

# ---------------------------------------------------------------------------
# Spots that only a run of the page finds: patterns, shadings, annotations, Type 3 glyphs.

def spot_in_tiling_pattern(writer):
    writer.tiling_pattern("PatOrange", "/CSOrange cs 1 scn 0 0 6 6 re f", 12)
    return Fixture(
        "spot_in_tiling_pattern",
        "a spot painted only by the cell of a tiling pattern, beside a cyan panel",
        [Page("1 0 0 0 k " + rect(12, 96, 120, 36) + "\n/Pattern cs /PatOrange scn " + rect(12, 12, 120, 72))],
        regions=[
            Region(1, 24, 24, 6, 6, {"Tarn Orange": 1}),
            Region(1, 60, 48, 6, 6, {"Tarn Orange": 1}),
            Region(1, 30, 30, 6, 6, {}),
            Region(1, 12, 96, 120, 36, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}}, stays_vector=True)


def spot_in_shading(writer):
    orange = writer.spot("Tarn Orange", SPOTS["CSOrange"][1])
    green = writer.spot("Wick Green", SPOTS["CSGreen"][1])
    ramp = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
    writer.shadings["ShOrange"] = writer.pdf.add(
        f"<< /ShadingType 2 /ColorSpace {orange} 0 R /Coords [12 0 132 0] /Function {ramp} 0 R /Extend [true true] >>")
    green_shading = writer.pdf.add(
        f"<< /ShadingType 2 /ColorSpace {green} 0 R /Coords [0 12 0 60] /Function {ramp} 0 R /Extend [true true] >>")
    writer.patterns["PatGreen"] = writer.pdf.add(f"<< /Type /Pattern /PatternType 2 /Shading {green_shading} 0 R >>")
    return Fixture(
        "spot_in_shading",
        "a spot gradient painted by the sh operator and another spot's gradient as a shading pattern",
        [Page("q 12 84 120 48 re W n /ShOrange sh Q\n/Pattern cs /PatGreen scn " + rect(12, 12, 120, 48))],
        regions=[
            Region(1, 12, 84, 6, 48, {"Tarn Orange": (0, 0.06)}),
            Region(1, 69, 84, 6, 48, {"Tarn Orange": (0.45, 0.55)}),
            Region(1, 126, 84, 6, 48, {"Tarn Orange": (0.94, 1)}),
            Region(1, 12, 12, 120, 4, {"Wick Green": (0, 0.1)}),
            Region(1, 12, 33, 120, 6, {"Wick Green": (0.4, 0.6)}),
            Region(1, 12, 56, 120, 4, {"Wick Green": (0.9, 1)}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green"}})


def gradient_meshes(writer):
    """Free-form triangle meshes (type 4) with colours at their corners: a
    spot ramp, an RGB one, and a function-based (type 1) spot shading."""
    import struct

    def triangles(points):
        # Flag, 16-bit x and y over the page, 8-bit components.
        data = b""
        for x, y, components in points:
            data += struct.pack(">BHH", 0, int(x / 144 * 65535), int(y / 144 * 65535)) + bytes(components)
        return data

    orange = writer.spot("Tarn Orange", SPOTS["CSOrange"][1])
    spot_ramp = triangles([(12, 84, [0]), (132, 84, [255]), (12, 132, [0]),
                           (132, 84, [255]), (132, 132, [255]), (12, 132, [0])])
    writer.shadings["ShMeshOrange"] = writer.pdf.add_stream(
        f"/ShadingType 4 /ColorSpace {orange} 0 R /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 144 0 144 0 1]", spot_ramp, compress=False)
    rgb_ramp = triangles([(12, 12, [255, 0, 0]), (132, 12, [0, 0, 255]), (12, 72, [0, 255, 0]),
                          (132, 12, [0, 0, 255]), (132, 72, [255, 255, 0]), (12, 72, [0, 255, 0])])
    writer.shadings["ShMeshRgb"] = writer.pdf.add_stream(
        "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 144 0 144 0 1 0 1 0 1]", rgb_ramp, compress=False)
    return Fixture(
        "gradient_meshes",
        "a spot ramp and an RGB ramp as triangle meshes with colours at their corners",
        [Page("/ShMeshOrange sh\n/ShMeshRgb sh")],
        regions=[
            Region(1, 14, 96, 6, 30, {"Tarn Orange": (0, 0.08)}),
            Region(1, 66, 96, 6, 30, {"Tarn Orange": (0.4, 0.6)}),
            Region(1, 124, 96, 6, 30, {"Tarn Orange": (0.92, 1)}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}},
        colour_managed=True, stays_vector=True)


def spot_in_annotation(writer):
    return Fixture(
        "spot_in_annotation",
        "a spot painted only by the appearance of a printing annotation, beside a cyan panel",
        [Page("1 0 0 0 k " + rect(12, 96, 120, 36),
              annotations=[(4, (24, 12, 120, 72), "/CSGreen cs 1 scn " + rect(0, 0, 96, 60))])],
        regions=[Region(1, 24, 12, 96, 60, {"Wick Green": 1}), Region(1, 12, 96, 120, 36, {"Cyan": 1})],
        page_inks={1: {*PROCESS, "Wick Green"}})


def spot_in_type3_glyph(writer):
    glyph = "1000 0 d0 /CSOrange cs 1 scn 0 0 750 750 re f"
    procedure = writer.pdf.add_stream("", glyph.encode("latin-1"))
    writer.fonts["T3"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << /square {procedure} 0 R >> /Encoding << /Type /Encoding /Differences [97 /square] >> "
        f"/FirstChar 97 /LastChar 97 /Widths [1000] /Resources {writer.resources(glyph)} >>")
    return Fixture(
        "spot_in_type3_glyph",
        "a spot set only inside a Type 3 glyph's procedure, beside a cyan panel",
        [Page("1 0 0 0 k " + rect(12, 96, 120, 36) + "\nBT /T3 48 Tf 24 24 Td (aa) Tj ET")],
        regions=[
            Region(1, 24, 24, 36, 36, {"Tarn Orange": 1}),
            Region(1, 72, 24, 36, 36, {"Tarn Orange": 1}),
            Region(1, 12, 96, 120, 36, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def opacity_of_type3_glyphs(writer):
    """Type 3 glyphs that a plate draws as their drawing, shown at half
    opacity: each glyph is put on the page whole at the text's opacity."""
    coloured = "1000 0 d0 /CSOrange cs 1 scn 0 0 750 750 re f 375 0 375 750 re f"
    type3_fonts(writer, {"T3Coloured": ("a", coloured)})
    return Fixture(
        "opacity_of_type3_glyphs",
        "at half opacity, over a cyan bar and over paper, a glyph with colours of its own that paints a spot "
        "twice over its right half: the glyph is one object, put on the page at the text's opacity",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 120, 24),
            "q /GSHalf gs BT /T3Coloured 48 Tf 24 12 Td (aa) Tj ET Q",
        ]))],
        regions=[
            Region(1, 24, 12, 18, 24, {"Cyan": 0.5, "Tarn Orange": 0.5}),
            Region(1, 42, 12, 18, 24, {"Cyan": 0.5, "Tarn Orange": 0.5}),
            Region(1, 24, 36, 36, 12, {"Tarn Orange": 0.5}),
            Region(1, 72, 12, 36, 24, {"Cyan": 0.5, "Tarn Orange": 0.5}),
            Region(1, 108, 12, 24, 24, {"Cyan": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


# ---------------------------------------------------------------------------
# Text in the page's own fonts, embedded: each kind of font program.

TYPE1_FONT = pathlib.Path("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1")
OPENTYPE_CFF_FONT = pathlib.Path("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf")
TRUETYPE_FONT = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")
FONT_TEXT = "Tarn & Wick: 0123456789 quick brown fox"


def font_text_page(font_key, show, sizes=(15, 11)):
    """Two lines of text in the font: one black, one in a spot at 70 %, over a cyan bar."""
    return Page("\n".join([
        "1 0 0 0 k " + rect(0, 0, 216, 18),
        f"BT /{font_key} {sizes[0]} Tf 0 0 0 1 k 6 52 Td {show(FONT_TEXT[:20])} Tj ET",
        f"BT /{font_key} {sizes[1]} Tf /CSOrange cs 0.7 scn 6 26 Td {show(FONT_TEXT[20:])} Tj 0 -18 Td "
        f"{show(FONT_TEXT[:12])} Tj ET",
    ]), media=(0, 0, 216, 72))


def literal(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def sfnt_table(font, tag):
    count = int.from_bytes(font[4:6], "big")
    for index in range(count):
        record = font[12 + 16 * index:28 + 16 * index]
        if record[:4] == tag:
            offset, length = int.from_bytes(record[8:12], "big"), int.from_bytes(record[12:16], "big")
            return font[offset:offset + length]
    raise ValueError(f"no {tag!r} table")


def truetype_glyphs(font, text):
    """The glyph of each character, by the font's (3, 1) cmap of format 4."""
    cmap = sfnt_table(font, b"cmap")
    number = lambda at, size=2: int.from_bytes(cmap[at:at + size], "big")
    table = next(number(8 + 8 * i, 4) for i in range(number(2))
                 if (number(4 + 8 * i), number(6 + 8 * i)) == (3, 1))
    segments = number(table + 6) // 2
    ends, starts = table + 14, table + 16 + 2 * segments
    deltas, ranges = starts + 2 * segments, starts + 4 * segments
    glyphs = []
    for character in map(ord, text):
        segment = next(i for i in range(segments) if number(ends + 2 * i) >= character)
        start, delta, offset = number(starts + 2 * segment), number(deltas + 2 * segment), number(ranges + 2 * segment)
        if offset == 0:
            glyphs.append((character + delta) & 0xFFFF)
        else:
            glyph = number(ranges + 2 * segment + offset + 2 * (character - start))
            glyphs.append((glyph + delta) & 0xFFFF if glyph else 0)
    return glyphs


def font_descriptor(writer, name, flags, file_key, file_number):
    return writer.pdf.add(
        f"<< /Type /FontDescriptor /FontName /{name} /Flags {flags} /FontBBox [-200 -300 1200 1000] "
        f"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /{file_key} {file_number} 0 R >>")


def simple_font_fixture(writer, name, about, subtype, base_font, file_key, font_file, font_type):
    """Text in a simple font of WinAnsi codes whose program is `font_file`."""
    writer.fonts["FS"] = writer.pdf.add(
        f"<< /Type /Font /Subtype /{subtype} /BaseFont /{base_font} /Encoding /WinAnsiEncoding "
        f"/FontDescriptor {font_descriptor(writer, base_font, 32, file_key, font_file)} 0 R >>")
    return Fixture(name, f"text in {about}, black and a spot", [font_text_page("FS", literal)],
                   page_inks={1: {*PROCESS, "Tarn Orange"}}, plate_fonts={1: {font_type}})


def text_in_type1_font(writer):
    program = TYPE1_FONT.read_bytes()
    start = program.index(b"eexec") + len(b"eexec")
    while program[start:start + 1] in (b"\r", b"\n"):
        start += 1
    # The encrypted part runs up to the trailer of zeros before cleartomark.
    end = program.rindex(b"cleartomark")
    while program[end - 1:end] in b"0\r\n":
        end -= 1
    font_file = writer.pdf.add_stream(f"/Length1 {start} /Length2 {end - start} /Length3 {len(program) - end}", program)
    return simple_font_fixture(writer, "text_in_type1_font", "an embedded Type 1 font", "Type1",
                               "NimbusSans-Regular", "FontFile", font_file, "Type 1")


def text_in_cff_font(writer):
    cff = sfnt_table(OPENTYPE_CFF_FONT.read_bytes(), b"CFF ")
    font_file = writer.pdf.add_stream("/Subtype /Type1C", cff)
    return simple_font_fixture(writer, "text_in_cff_font", "an embedded name-keyed CFF font (Type 1C)", "Type1",
                               "NimbusRoman-Regular", "FontFile3", font_file, "Type 1C")


def text_in_opentype_font(writer):
    font_file = writer.pdf.add_stream("/Subtype /OpenType", OPENTYPE_CFF_FONT.read_bytes())
    return simple_font_fixture(writer, "text_in_opentype_font", "an embedded OpenType font of CFF outlines",
                               "Type1", "NimbusRoman-Regular", "FontFile3", font_file, "Type 1C (OT)")


def text_in_truetype_font(writer):
    font_file = writer.pdf.add_stream(f"/Length1 {TRUETYPE_FONT.stat().st_size}", TRUETYPE_FONT.read_bytes())
    return simple_font_fixture(writer, "text_in_truetype_font", "an embedded TrueType font", "TrueType",
                               "DejaVuSerif", "FontFile2", font_file, "TrueType")


def cid_font_fixture(writer, name, about, subtype, base_font, file_key, font_file, sfnt, font_type, extra=""):
    """Text in a Type 0 font by Identity-H over a CIDFont of `subtype` whose
    program is `font_file`, each CID its glyph in the sfnt font `sfnt`."""
    descendant = writer.pdf.add(
        f"<< /Type /Font /Subtype /{subtype} /BaseFont /{base_font} "
        f"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 {extra}"
        f"/FontDescriptor {font_descriptor(writer, base_font, 4, file_key, font_file)} 0 R >>")
    writer.fonts["FC"] = writer.pdf.add(
        f"<< /Type /Font /Subtype /Type0 /BaseFont /{base_font} /Encoding /Identity-H "
        f"/DescendantFonts [{descendant} 0 R] >>")

    def glyphs(text):
        return "<" + "".join(f"{glyph:04X}" for glyph in truetype_glyphs(sfnt, text)) + ">"
    return Fixture(name, f"text in {about} by Identity-H, black and a spot", [font_text_page("FC", glyphs)],
                   page_inks={1: {*PROCESS, "Tarn Orange"}}, plate_fonts={1: {font_type}})


def text_in_cid_font(writer):
    program = TRUETYPE_FONT.read_bytes()
    font_file = writer.pdf.add_stream(f"/Length1 {len(program)}", program)
    return cid_font_fixture(writer, "text_in_cid_font", "an embedded CID-keyed TrueType font", "CIDFontType2",
                            "DejaVuSerif", "FontFile2", font_file, program, "CID TrueType", "/CIDToGIDMap /Identity ")


def vertical_text_with_transparency(writer):
    program = TRUETYPE_FONT.read_bytes()
    font_file = writer.pdf.add_stream(f"/Length1 {len(program)}", program)
    descendant = writer.pdf.add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSerif "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /CIDToGIDMap /Identity "
        f"/FontDescriptor {font_descriptor(writer, 'DejaVuSerif', 4, 'FontFile2', font_file)} 0 R >>")
    writer.fonts["FV"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSerif /Encoding /Identity-V "
        f"/DescendantFonts [{descendant} 0 R] >>")
    writer.fonts["F1"] = writer.helvetica_bold()
    glyphs = "<" + "".join(f"{glyph:04X}" for glyph in truetype_glyphs(program, "TW")) + ">"
    return Fixture(
        "vertical_text_with_transparency",
        "vertical text, which a plate's PDF does not hold, on a page of half-transparent cyan: the text is drawn "
        "as an image of its own area inside the vector plates, the text beside it stays text",
        [Page("\n".join([
            "q /GSHalf gs 1 0 0 0 k " + rect(12, 12, 60, 120) + " Q",
            f"BT /FV 20 Tf 0 0 0 1 k 100 120 Td {glyphs} Tj ET",
            "BT /F1 14 Tf 0 0 0 1 k 12 60 Td (Beside) Tj ET",
        ]))],
        regions=[Region(1, 14, 100, 56, 30, {"Cyan": 0.5})],
        page_inks={1: {*PROCESS}}, plate_fonts={1: {"Type 1C"}}, stays_vector=True)


def read_cff_index(data, at):
    """The items of the CFF INDEX at `at`, and where it ends."""
    count = int.from_bytes(data[at:at + 2], "big")
    if count == 0:
        return [], at + 2
    size = data[at + 2]
    offsets = [int.from_bytes(data[at + 3 + i * size:at + 3 + (i + 1) * size], "big") for i in range(count + 1)]
    base = at + 3 + (count + 1) * size - 1
    return [data[base + offsets[i]:base + offsets[i + 1]] for i in range(count)], base + offsets[-1]


def cff_dict(data):
    """A CFF DICT as (operator, operand bytes, integer operands) in order."""
    entries, operands, values, at = [], b"", [], 0
    while at < len(data):
        byte = data[at]
        if byte <= 21:
            operator = (12, data[at + 1]) if byte == 12 else byte
            at += 2 if byte == 12 else 1
            entries.append((operator, operands, values))
            operands, values = b"", []
            continue
        start = at
        if byte == 28:
            values.append(int.from_bytes(data[at + 1:at + 3], "big", signed=True))
            at += 3
        elif byte == 29:
            values.append(int.from_bytes(data[at + 1:at + 5], "big", signed=True))
            at += 5
        elif byte == 30:
            at += 1
            while data[at] & 0x0F != 0x0F and data[at] >> 4 != 0x0F:
                at += 1
            at += 1
            values.append(None)
        elif byte < 247:
            values.append(byte - 139)
            at += 1
        elif byte < 251:
            values.append((byte - 247) * 256 + data[at + 1] + 108)
            at += 2
        else:
            values.append(-(byte - 251) * 256 - data[at + 1] - 108)
            at += 2
        operands += data[start:at]
    return entries


def cff_number(value):
    return b"\x1d" + value.to_bytes(4, "big", signed=True)


def cid_keyed_cff(cff):
    """The name-keyed CFF `cff` as a CID-keyed one of the same glyphs, each
    glyph's CID its glyph number (Adobe-Identity-0), in one Font DICT."""
    names, at = read_cff_index(cff, cff[2])
    tops, at = read_cff_index(cff, at)
    strings, at = read_cff_index(cff, at)
    global_subrs_start = at
    _, end_of_globals = read_cff_index(cff, at)
    top = cff_dict(tops[0])
    values = {operator: numbers for operator, _, numbers in top}
    glyphs, _ = read_cff_index(cff, values[17][0])
    private_size, private_offset = values[18]
    private = cff_dict(cff[private_offset:private_offset + private_size])
    subrs = {operator: numbers for operator, _, numbers in private}.get(19)
    private_end = private_offset + private_size
    if subrs:
        private_end = read_cff_index(cff, private_offset + subrs[0])[1]
    private_block = cff[private_offset:private_end]
    registry, ordering = 391 + len(strings), 392 + len(strings)
    string_index = cff_index(strings + [b"Adobe", b"Identity"])
    kept = b"".join(operands + (bytes([12, operator[1]]) if isinstance(operator, tuple) else bytes([operator]))
                    for operator, operands, _ in top if operator not in (15, 16, 17, 18))

    def top_dict(charset, fd_select, charstrings, fd_array):
        return (cff_number(registry) + cff_number(ordering) + cff_number(0) + b"\x0c\x1e" + kept +
                cff_number(len(glyphs)) + b"\x0c\x22" + cff_number(charset) + b"\x0f" + cff_number(fd_select) +
                b"\x0c\x25" + cff_number(charstrings) + b"\x11" + cff_number(fd_array) + b"\x0c\x24")
    head = cff[:cff[2]] + cff_index(names)
    start = len(head) + len(cff_index([top_dict(0, 0, 0, 0)])) + len(string_index) + \
        (end_of_globals - global_subrs_start)
    charset = b"\x02" + (1).to_bytes(2, "big") + (len(glyphs) - 2).to_bytes(2, "big")
    fd_select = b"\x03" + (1).to_bytes(2, "big") + (0).to_bytes(2, "big") + b"\x00" + len(glyphs).to_bytes(2, "big")
    charstrings = cff_index(glyphs)
    fd_array_at = start + len(charset) + len(fd_select) + len(charstrings)
    font_dict = cff_number(private_size) + cff_number(0) + b"\x12"
    private_at = fd_array_at + len(cff_index([font_dict]))
    fd_array = cff_index([cff_number(private_size) + cff_number(private_at) + b"\x12"])
    top_index = cff_index([top_dict(start, start + len(charset), start + len(charset) + len(fd_select),
                                          fd_array_at)])
    return (head + top_index + string_index + cff[global_subrs_start:end_of_globals] + charset + fd_select +
            charstrings + fd_array + private_block)


def text_in_cid_cff_font(writer):
    font = OPENTYPE_CFF_FONT.read_bytes()
    font_file = writer.pdf.add_stream("/Subtype /CIDFontType0C", cid_keyed_cff(sfnt_table(font, b"CFF ")))
    return cid_font_fixture(writer, "text_in_cid_cff_font", "an embedded CID-keyed CFF font", "CIDFontType0",
                            "NimbusRoman-Regular", "FontFile3", font_file, font, "CID Type 0C")


def text_in_type3_font(writer):
    glyphs = {
        "triangle": "700 0 0 0 700 700 d1 0 0 m 700 0 l 350 700 l h f",
        "ring": "800 0 0 0 800 800 d1 400 0 m 800 400 l 400 800 l 0 400 l h 400 200 m 200 400 l 400 600 l "
                "600 400 l h f*",
    }
    procedures = " ".join(f"/{name} {writer.pdf.add_stream('', body.encode('latin-1'))} 0 R"
                          for name, body in glyphs.items())
    writer.fonts["FT3"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << {procedures} >> /Encoding << /Type /Encoding /Differences [97 /triangle /ring] >> "
        "/FirstChar 97 /LastChar 98 /Widths [750 850] /Resources << >> >>")
    return Fixture("text_in_type3_font", "text in a Type 3 font of uncoloured glyphs, black and a spot",
                   [font_text_page("FT3", lambda text: "(" + "ab" * (len(text) // 4) + ")", sizes=(16, 14))],
                   page_inks={1: {*PROCESS, "Tarn Orange"}}, plate_fonts={1: {"Type 3"}})


# ---------------------------------------------------------------------------
# What prints: annotation flags and optional content's print state.

def annotation_print_flags(writer):
    # (flags, where, what it paints); Print = 4, Hidden = 2, NoView = 32. Those
    # that do not print paint a spot, which must then not be listed either.
    black, green = "0 0 0 1 k " + rect(0, 0, 48, 48), "/CSGreen cs 1 scn " + rect(0, 0, 48, 48)
    cases = [(0, (12, 84), green), (4, (84, 84), black), (36, (12, 12), black), (6, (84, 12), green)]
    return Fixture(
        "annotation_print_flags",
        "four annotations: without Print, with Print, with Print and NoView, with Print and Hidden",
        [Page("1 0 0 0 k " + rect(60, 60, 24, 24),
              annotations=[(flags, (x, y, x + 48, y + 48), appearance) for flags, (x, y), appearance in cases])],
        regions=[
            Region(1, 12, 84, 48, 48, {}),
            Region(1, 84, 84, 48, 48, {"Black": 1}),
            Region(1, 12, 12, 48, 48, {"Black": 1}),
            Region(1, 84, 12, 48, 48, {}),
            Region(1, 60, 60, 24, 24, {"Cyan": 1}),
        ],
        page_inks={1: set(PROCESS)})


def optional_content_print_state(writer):
    shown_in_print = writer.pdf.add(
        "<< /Type /OCG /Name (Print only) /Usage << /Print << /PrintState /ON >> /View << /ViewState /OFF >> >> >>")
    hidden_in_print = writer.pdf.add(
        "<< /Type /OCG /Name (Screen only) /Usage << /Print << /PrintState /OFF >> /View << /ViewState /ON >> >> >>")
    groups = f"[{shown_in_print} 0 R {hidden_in_print} 0 R]"
    writer.properties["OCPrint"] = shown_in_print
    writer.properties["OCScreen"] = hidden_in_print
    writer.catalog_extra = (
        f"/OCProperties << /OCGs {groups} /D << /Order {groups} /OFF [{shown_in_print} 0 R] "
        f"/AS [<< /Event /Print /OCGs {groups} /Category [/Print] >> "
        f"<< /Event /View /OCGs {groups} /Category [/View] >>] >> >>")
    return Fixture(
        "optional_content_print_state",
        "cyan and a spot in a layer that prints but is hidden on screen, another spot shown on screen but not printed",
        [Page("\n".join([
            "/OC /OCPrint BDC 1 0 0 0 k " + rect(12, 12, 48, 120),
            "/CSGreen cs 1 scn " + rect(24, 96, 24, 24) + " EMC",
            "/OC /OCScreen BDC /CSOrange cs 1 scn " + rect(84, 12, 48, 120) + " EMC",
        ]))],
        regions=[
            Region(1, 12, 12, 48, 72, {"Cyan": 1}),
            Region(1, 24, 96, 24, 24, {"Wick Green": 1}),
            Region(1, 84, 12, 48, 120, {}),
        ],
        page_inks={1: {*PROCESS, "Wick Green"}},
        # tiffsep shows the layers' View state here, not their Print state
        compare_with_tiffsep=False)


def none_colorant(writer):
    orange_and_none_tint = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ pop dup 0.55 mul exch 0 3 1 roll 0 }", compress=False)
    writer.extra_colour_spaces["CSOrangeNone"] = writer.pdf.add(
        f"[/DeviceN [/Tarn#20Orange /None] /DeviceCMYK {orange_and_none_tint} 0 R]")
    return Fixture(
        "none_colorant",
        'a fill and a stroke in "None" over a cyan panel: they mark nothing and knock out nothing; '
        'a DeviceN of a spot and "None" paints the spot alone',
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 12, 120, 120),
            "/CSNone cs 1 scn " + rect(36, 36, 72, 72),
            "/CSNone CS 1 SCN 6 w 12 24 m 132 24 l S",
            "/CSOrangeNone cs 1 1 scn " + rect(96, 96, 24, 24),
        ]))],
        regions=[
            Region(1, 12, 12, 120, 84, {"Cyan": 1}),
            Region(1, 12, 96, 84, 36, {"Cyan": 1}),
            Region(1, 96, 96, 24, 24, {"Tarn Orange": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def hairlines(writer):
    return Fixture(
        "hairlines",
        "spot rules 0.25 pt, 0.1 pt and zero wide off the pixel grid, across, down and slanting, "
        "and a 0.5 pt register mark",
        [Page("\n".join([
            "/CSOrange CS 1 SCN 0.25 w 12 120.3 m 132 120.3 l S",
            "0.1 w 12 100.7 m 132 100.7 l S",
            "0 w 12 80.2 m 132 80.2 l S",
            "0.1 w 100.6 12 m 100.6 70 l S",
            "0 w 66.3 14.2 m 94.1 66.7 l S",
            "0.25 w 110.4 66.1 m 131.7 14.6 l S",
            "/CSAll CS 1 SCN 0.5 w 24.2 36.3 m 60.2 36.3 l 42.2 18.3 m 42.2 54.3 l S",
        ]))],
        lines=[
            Line(1, "Tarn Orange", 14, 120.3, 130, 120.3),
            Line(1, "Tarn Orange", 14, 100.7, 130, 100.7),
            Line(1, "Tarn Orange", 14, 80.2, 130, 80.2),
            Line(1, "Tarn Orange", 100.6, 14, 100.6, 68),
            Line(1, "Tarn Orange", 67, 15.5, 93.4, 65.4),
            Line(1, "Tarn Orange", 111, 64.6, 131.1, 16.1),
            *(Line(1, ink, 26, 36.3, 58, 36.3) for ink in (*PROCESS, "Tarn Orange")),
            *(Line(1, ink, 42.2, 20, 42.2, 52) for ink in (*PROCESS, "Tarn Orange")),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def sixty_spot_inks(writer):
    def grid(count):
        return [f"/CSSpot{index + 1:02d} cs 1 scn " + rect((index % 10) * 24, (index // 10) * 24, 24, 24)
                for index in range(count)]
    return Fixture(
        "sixty_spot_inks",
        "sixty spots in a grid, crossed by one spot that knocks them out and by another that overprints them, "
        "with a patch of an early spot on a late one's cell; on page 2, fifty-eight spots and a half-transparent "
        "late one over two early ones",
        [Page("\n".join([
            *grid(60),
            "/CSSpot59 cs 1 scn " + rect(0, 36, 240, 12),
            "q /GSOverprint gs /CSSpot60 cs 0.5 scn " + rect(100, 0, 12, 144) + " Q",
            "/CSSpot02 cs 1 scn " + rect(216, 96, 12, 12),
        ]), media=(0, 0, 240, 144)),
         # Ghostscript's transparency buffers hold fewer spots than its plates
         Page("\n".join([
             *grid(58),
             "q /GSHalf gs /CSSpot55 cs 1 scn " + rect(12, 6, 24, 12) + " Q",
         ]), media=(0, 0, 240, 144))],
        regions=[
            Region(1, 0, 0, 24, 24, {"Spot 01": 1}),
            Region(1, 216, 120, 24, 24, {"Spot 60": 1}),
            Region(1, 24, 96, 24, 24, {"Spot 42": 1}),
            Region(1, 0, 36, 96, 12, {"Spot 59": 1}),
            Region(1, 100, 0, 12, 24, {"Spot 05": 1, "Spot 60": 0.5}),
            Region(1, 100, 96, 12, 24, {"Spot 45": 1, "Spot 60": 0.5}),
            Region(1, 100, 36, 12, 12, {"Spot 59": 1, "Spot 60": 0.5}),
            Region(1, 216, 96, 12, 12, {"Spot 02": 1}),
            Region(1, 228, 96, 12, 24, {"Spot 50": 1}),
            Region(2, 0, 0, 12, 24, {"Spot 01": 1}),
            Region(2, 12, 6, 12, 12, {"Spot 01": 0.5, "Spot 55": 0.5}),
            Region(2, 24, 6, 12, 12, {"Spot 02": 0.5, "Spot 55": 0.5}),
            Region(2, 168, 120, 24, 24, {"Spot 58": 1}),
        ],
        page_inks={1: {*PROCESS, *(f"Spot {i:02d}" for i in range(1, 61))},
                   2: {*PROCESS, *(f"Spot {i:02d}" for i in range(1, 59))}})


def total_ink(writer):
    return Fixture(
        "total_ink",
        "a patch of four full inks beside one of 280 %; a page of 280 % alone; spots overprinting CMYK, with "
        "registration marks in All, which are left out of the total ink",
        [Page("\n".join([
            "1 1 1 1 k " + rect(12, 84, 48, 48),
            "0.7 0.7 0.7 0.7 k " + rect(72, 12, 60, 60),
        ])),
         Page("0.7 0.7 0.7 0.7 k " + rect(36, 36, 72, 72)),
         Page("\n".join([
             "0.8 0.8 0 0 k " + rect(12, 12, 120, 60),
             "q /GSOverprint gs /CSOrange cs 1 scn " + rect(24, 24, 96, 36),
             "/CSGreen cs 0.6 scn " + rect(60, 24, 60, 36) + " Q",
             "/CSAll CS 1 SCN 1 w 120 120 m 140 120 l 130 110 m 130 130 l S",
         ]))],
        regions=[
            Region(1, 12, 84, 48, 48, {ink: 1 for ink in PROCESS}),
            Region(1, 72, 12, 60, 60, {ink: 0.7 for ink in PROCESS}),
            Region(2, 36, 36, 72, 72, {ink: 0.7 for ink in PROCESS}),
            Region(3, 12, 12, 120, 12, {"Cyan": 0.8, "Magenta": 0.8}),
            Region(3, 24, 24, 36, 36, {"Cyan": 0.8, "Magenta": 0.8, "Tarn Orange": 1}),
            Region(3, 60, 24, 60, 36, {"Cyan": 0.8, "Magenta": 0.8, "Tarn Orange": 1, "Wick Green": 0.6}),
        ],
        total_ink={1: (400, (12, 84, 48, 48), None), 2: (280, (36, 36, 72, 72), None),
                   3: (320, (60, 24, 60, 36), (118, 108, 24, 24))})


def alternate_colour_spaces(writer):
    def separation(key, name, alternate, c0, c1):
        writer.extra_colour_spaces[key] = writer.pdf.add(
            f"[/Separation /{name.replace(' ', '#20')} {alternate} "
            f"<< /FunctionType 2 /Domain [0 1] /C0 [{c0}] /C1 [{c1}] /N 1 >>]")
    separation("CSRgbSpot", "Rgb Red", "/DeviceRGB", "1 1 1", "0.9 0.2 0.1")
    separation("CSLabSpot", "Lab Teal", "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]",
               "100 0 0", "50 -40 -10")
    separation("CSGraySpot", "Gray Varnish", "/DeviceGray", "1", "0.25")
    pair_tint = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ 0.5 mul exch dup 0.3 mul exch 3 -1 roll 0 4 1 roll }", compress=False)
    writer.extra_colour_spaces["CSPair"] = writer.pdf.add(
        f"[/DeviceN [/Duo#20Gold /Duo#20Silver] /DeviceCMYK {pair_tint} 0 R]")
    return Fixture(
        "alternate_colour_spaces",
        "spots whose alternates are CMYK, RGB, Lab and gray, and a DeviceN of two spots, each a patch at full tint",
        [Page("\n".join([
            "/CSOrange cs 1 scn " + rect(12, 84, 36, 48),
            "/CSRgbSpot cs 1 scn " + rect(54, 84, 36, 48),
            "/CSLabSpot cs 1 scn " + rect(96, 84, 36, 48),
            "/CSGraySpot cs 1 scn " + rect(12, 12, 36, 48),
            "/CSPair cs 1 0 scn " + rect(54, 12, 36, 48),
            "/CSPair cs 0 1 scn " + rect(96, 12, 36, 48),
        ]))],
        regions=[
            Region(1, 12, 84, 36, 48, {"Tarn Orange": 1}),
            Region(1, 54, 84, 36, 48, {"Rgb Red": 1}),
            Region(1, 96, 84, 36, 48, {"Lab Teal": 1}),
            Region(1, 12, 12, 36, 48, {"Gray Varnish": 1}),
            Region(1, 54, 12, 36, 48, {"Duo Gold": 1}),
            Region(1, 96, 12, 36, 48, {"Duo Silver": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Rgb Red", "Lab Teal", "Gray Varnish", "Duo Gold", "Duo Silver"}})


# ---------------------------------------------------------------------------
# Runs that must end in a clear failure, and what the plates say about themselves.

def broken_content_stream(writer):
    good = zlib.compress(b"1 0 0 0 k 12 12 60 60 re f\n" * 40)
    return Fixture(
        "broken_content_stream",
        "a second page whose compressed content stream breaks off halfway",
        [Page("0 1 0 0 k " + rect(12, 12, 60, 60)),
         Page("", raw_content=good[: len(good) // 2] + b"\x00\xff broken off")],
        failure=r"(?i)page 2\b",
        failing_page=2,
        host_settings="language = en\n",
        compare_with_tiffsep=False)


def broken_image_data(writer):
    samples = zlib.compress(bytes(range(256)) * 64)
    broken = samples[: len(samples) // 2] + b"\x00\xff broken off"
    writer.xobjects["ImBroken"] = writer.pdf.add(
        b"<< /Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n" % len(broken) + broken + b"\nendstream")
    return Fixture(
        "broken_image_data",
        "a page whose image's compressed samples break off halfway",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\nq 120 0 0 120 12 12 cm /ImBroken Do Q")],
        failure=r"(?i)page 1\b",
        failing_page=1,
        host_settings="language = en\n",
        compare_with_tiffsep=False)


def broken_image_on_two_pages(writer):
    samples = zlib.compress(bytes(range(256)) * 64)
    broken = samples[: len(samples) // 2] + b"\x00\xff broken off"
    writer.xobjects["ImBroken"] = writer.pdf.add(
        b"<< /Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n" % len(broken) + broken + b"\nendstream")
    page = Page("q 120 0 0 120 12 12 cm /ImBroken Do Q")
    return Fixture(
        "broken_image_on_two_pages",
        "two pages that show one image whose compressed samples break off halfway",
        [page, page],
        failure=r"(?i)page 1\b",
        failing_page=1,
        host_settings="language = en\n",
        compare_with_tiffsep=False)


def short_image_data(writer):
    samples = bytes(range(256)) * 32  # half the samples the image says it has
    writer.xobjects["ImShort"] = writer.pdf.add(
        b"<< /Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        b"/Length %d >>\nstream\n" % len(samples) + samples + b"\nendstream")
    return Fixture(
        "short_image_data",
        "a page whose image's samples, uncompressed and intact, end halfway down the image",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\nq 120 0 0 120 12 12 cm /ImShort Do Q")],
        failure=r"(?i)page 1\b",
        failing_page=1,
        host_settings="language = en\n",
        compare_with_tiffsep=False)


def tiny_tiling_step(writer):
    writer.tiling_pattern("PatTiny", "0 0 0 1 k 0 0 0.0005 0.0005 re f", 0.001)
    return Fixture(
        "tiny_tiling_step",
        "a page filled with a tiling pattern whose step is a thousandth of a point",
        [Page("/Pattern cs /PatTiny scn " + rect(0, 0, 144, 144))],
        failure=r"(?i)page 1\b",
        failing_page=1,
        # the host's time limit as a second bound, should the pattern get past the first
        host_settings="language = en\npage-time-limit = 30\n",
        compare_with_tiffsep=False)


# ---------------------------------------------------------------------------
# Pages that ask for more work or memory than the host allows: each ends
# within the host's limits, small ones here so that a run stays short, with
# the reason, or separates within them.

# What the host gets for each of them.
HOSTILE_LIMITS = "language = en\npage-time-limit = 2\nmemory-limit = 128\n"


def nested_form_tree(writer):
    """Forty forms, each drawing the next twice: 2^40 squares from 8 KB."""
    writer.xobjects["Fm40"] = writer.form("0 0 0 1 k " + rect(0, 0, 144, 144), (0, 0, 144, 144))
    for depth in range(39, 0, -1):
        writer.xobjects[f"Fm{depth}"] = writer.form(f"/Fm{depth + 1} Do /Fm{depth + 1} Do", (0, 0, 144, 144))
    return Fixture(
        "nested_form_tree",
        "forty nested forms, each of which draws the next twice",
        [Page("/Fm1 Do")],
        failure=r"(?i)page 1\b.*longer than the time allowed",
        failing_page=1,
        host_settings=HOSTILE_LIMITS,
        compare_with_tiffsep=False)


def content_bomb(writer):
    squares = b"0 0 0 1 k 0 0 1 1 re f\n" * (1 << 16)
    packer = zlib.compressobj(1)
    packed = b"".join(packer.compress(squares) for _ in range(64)) + packer.flush()
    return Fixture(
        "content_bomb",
        "a content stream of 0.6 MB that inflates to 96 MB of squares, far more than the page's memory holds drawn",
        [Page("", raw_content=packed)],
        failure=r"(?i)not enough memory to separate page 1\b.*memory limit of 128 MB",
        failing_page=1,
        # time enough to find the memory limit on a busy machine
        host_settings=HOSTILE_LIMITS.replace("page-time-limit = 2", "page-time-limit = 20"),
        compare_with_tiffsep=False)


def huge_image(writer):
    """A 12000 x 12000 black image, 144 MB when decoded whole: the plates
    need a fraction of its samples."""
    side = 12000
    runs = b"\x81\x00" * (side * side // 128)  # run-length: 128 samples of 0 at a time
    data = zlib.compress(runs, 6)
    writer.xobjects["ImHuge"] = writer.pdf.add(
        f"<< /Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceGray "
        f"/BitsPerComponent 8 /Filter [/FlateDecode /RunLengthDecode] /Length {len(data)} >>\nstream\n"
        .encode("latin-1") + data + b"\nendstream")
    return Fixture(
        "huge_image",
        "a page-filling gray image of 12000 x 12000 samples, more than the page's memory when decoded whole",
        [Page("q 120 0 0 120 12 12 cm /ImHuge Do Q")],
        regions=[Region(1, 12, 12, 120, 120, {"Black": 1})],
        host_settings=HOSTILE_LIMITS,
        compare_with_tiffsep=False)


def huge_rgb_image(writer):
    """An 8000 x 8000 black RGB image, 192 MB when decoded whole: its colour
    is converted from samples no finer than the plates need."""
    side = 8000
    runs = b"\x81\x00" * (side * side * 3 // 128)
    data = zlib.compress(runs, 6)
    writer.xobjects["ImHugeRgb"] = writer.pdf.add(
        f"<< /Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceRGB "
        f"/BitsPerComponent 8 /Filter [/FlateDecode /RunLengthDecode] /Length {len(data)} >>\nstream\n"
        .encode("latin-1") + data + b"\nendstream")
    return Fixture(
        "huge_rgb_image",
        "a page-filling RGB image of 8000 x 8000 samples, more than the page's memory when decoded whole",
        [Page("q 120 0 0 120 12 12 cm /ImHugeRgb Do Q")],
        # RGB black is the working profile's rich black
        regions=[Region(1, 12, 12, 120, 120, {ink: (0.3, 1) for ink in PROCESS})],
        host_settings=HOSTILE_LIMITS,
        compare_with_tiffsep=False)


def huge_media_box(writer):
    return Fixture(
        "huge_media_box",
        "a page whose media box is 100 million points (22 miles) tall",
        [Page("0 0 0 1 k " + rect(12, 12, 60, 60), media=(0, 0, 144, 100000000))],
        failure=r"(?i)page 1\b.*largest plate is 1016000 pixels a side",
        failing_page=1,
        host_settings=HOSTILE_LIMITS,
        compare_with_tiffsep=False)


def many_clips(writer):
    return Fixture(
        "many_clips",
        "200,000 triangular clips, one inside the other, around one square",
        [Page("0 0 m 144 0 l 72 144 l h W n\n" * 200000 + "0 0 0 1 k " + rect(12, 12, 120, 120))],
        failure=r"(?i)page 1\b.*(longer than the time allowed|memory limit of 128 MB)",
        failing_page=1,
        host_settings=HOSTILE_LIMITS,
        compare_with_tiffsep=False)


def tiling_under_the_bound(writer):
    writer.tiling_pattern("PatFine", "0 0 0 1 k 0 0 0.01 0.01 re f", 0.0325)
    return Fixture(
        "tiling_under_the_bound",
        "a page filled four times with a tiling pattern repeated 19.6 million times, just fewer than the host "
        "refuses at once",
        [Page("/Pattern cs /PatFine scn " + " ".join([rect(0, 0, 144, 144)] * 4))],
        failure=r"(?i)page 1\b.*longer than the time allowed",
        failing_page=1,
        host_settings=HOSTILE_LIMITS,
        compare_with_tiffsep=False)


# ---------------------------------------------------------------------------
# Defects every reader draws past: the page separates, and the run says what
# was wrong and what was done. Beside them, losses of drawing, which fail.

GRAY_JP2 = bytes.fromhex(
    # A lossless 16 x 16 gray JP2 of four columns, 0, 85, 170 and 255 (made
    # once with ImageMagick's `convert -quality 0`): its colour space is in
    # its own colr box.
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a7032680000001669686472"
    "00000010000000100001070700000000000f636f6c7201000000000011000000c36a703263ff4fff5100290000000000"
    "10000000100000000000000000000000100000001000000000000000000001070101ff52000c00000001000404040001"
    "ff5c00104040484850484850484850484850ff640025000143726561746564206279204f70656e4a5045472076657273"
    "696f6e20322e352e30ff90000a0000000000450001ff93c7d404098fcfc008033fc7da0c000cfad258047fc3ea0b0011"
    "5023ee4f9ca211e6297fc3ea100017298ca7d87d25840308cd3a4edaa51fffd9")
RGB_JP2 = bytes.fromhex(
    # The same in sRGB (its colr box): columns of red, green, blue and white.
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a7032680000001669686472"
    "00000010000000100003070700000000000f636f6c72010000000000100000013f6a703263ff4fff51002f0000000000"
    "10000000100000000000000000000000100000001000000000000000000003070101070101070101ff52000c00000001"
    "010404040001ff5c00104040484850484850484850484850ff640025000143726561746564206279204f70656e4a5045"
    "472076657273696f6e20322e352e30ff90000a0000000000bb0001ff93c7d40405dfc1f20106cfb408042fc1f3820004"
    "7fcfc008032fdf981005b7cfc0180cff4fbb4ff9df98380943e8ef402e7fcfc0140915359551c7da1c001c4ca5ec2271"
    "4351f0a0333e637fcfc04417227d9ba933e89fb15787ddd54825e37fcfc034141165624380df9044624fa2a7c7da1c00"
    "2bb011385d51a990dbbaf5d09c8fcfc060216b809e765b2d766403901e5d35c6842743080403041b02cfc03817d808fa"
    "7ea5eefed4e0fa1b425fffd9")


def fails_on_page(name, about, pages, page):
    """A fixture whose run must fail at `page`, naming it."""
    return Fixture(name, about, pages, failure=rf"(?i)page {page}\b", failing_page=page,
                   host_settings="language = en\n", compare_with_tiffsep=False)


def deflated_without_end(data):
    """`data` deflated and flushed, without the final block that ends the stream."""
    compressor = zlib.compressobj(9)
    return compressor.compress(data) + compressor.flush(zlib.Z_SYNC_FLUSH)


def flate_without_end_marker(writer):
    writer.xobjects["ImWhole"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Filter /FlateDecode", deflated_without_end(bytes([0, 85, 170, 255])), compress=False)
    content = b"1 0 0 0 k 12 12 60 60 re f\n/CSOrange cs 1 scn 72 72 60 60 re f\nq 48 0 0 48 84 12 cm /ImWhole Do Q\n"
    return Fixture(
        "flate_without_end_marker",
        "a content stream and an image whose compressed data is complete but ends without its end marker",
        [Page(content.decode("latin-1"), raw_content=deflated_without_end(content))],
        regions=[Region(1, 12, 12, 60, 60, {"Cyan": 1}), Region(1, 72, 72, 60, 60, {"Tarn Orange": 1}),
                 Region(1, 84, 36, 24, 24, {"Black": 1}), Region(1, 84, 12, 24, 24, {"Black": 1 / 3})],
        page_inks={1: {*PROCESS, "Tarn Orange"}},
        notices={1: r"without its end marker, drawn as it is whole: the content stream .*; the image "},
        host_settings="language = en\n")


def notices_of_both_passes(writer):
    """Pages whose reading finds a defect and whose plates are made twice:
    raster plates after the vector ones could not be made, and raster plates
    beside vector plates of transparency."""
    writer.xobjects["ImFine"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8",
        bytes(300 * 300))
    whole_alpha_mask(writer)
    hue = b"1 0 0 0 k 12 12 72 120 re f\nq /GSWholeMask gs /GSHue gs 0 1 0 0 k 48 36 84 72 re f Q\n"
    half = b"q 60 0 0 60 12 12 cm /ImFine Do Q\nq /GSHalf gs /CSOrange cs 1 scn 36 36 96 96 re f Q\n"
    return Fixture(
        "notices_of_both_passes",
        "a content stream that ends without its end marker, on a page of a non-separable blend mode under a soft "
        "mask and on one "
        "of opacity over an image finer than the plates",
        [Page(hue.decode("latin-1"), raw_content=deflated_without_end(hue)),
         Page(half.decode("latin-1"), raw_content=deflated_without_end(half))],
        regions=[Region(1, 12, 12, 36, 120, {"Cyan": 1}), Region(2, 12, 12, 24, 60, {"Black": 1}),
                 Region(2, 72, 72, 60, 60, {"Tarn Orange": 0.5})],
        page_inks={1: {*PROCESS}, 2: {*PROCESS, "Tarn Orange"}},
        notices={1: r"without its end marker, drawn as it is whole: the content stream",
                 2: r"without its end marker, drawn as it is whole: the content stream"},
        host_settings="language = en\n")


def jpx_colour_space_from_data(writer):
    writer.xobjects["ImJpx"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /Filter /JPXDecode", RGB_JP2, compress=False)
    return Fixture(
        "jpx_colour_space_from_data",
        "a JPX image without a colour space in the PDF: the JPX data's sRGB",
        [Page("q 96 0 0 96 24 24 cm /ImJpx Do Q")],
        regions=[Region(1, 96, 24, 24, 96, {})],
        page_inks={1: {*PROCESS}},
        colour_managed=True)


def type3_fonts(writer, fonts):
    """Type 3 fonts of one glyph each: name -> (its character, its procedure).
    Each font's resources are those its procedure names, the others included."""
    numbers = {name: writer.pdf.reserve() for name in fonts}
    writer.fonts.update(numbers)
    for name, (code, procedure) in fonts.items():
        stream = writer.pdf.add_stream("", procedure.encode("latin-1"))
        writer.pdf.set(numbers[name], (
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            f"/CharProcs << /g {stream} 0 R >> /Encoding << /Type /Encoding /Differences [{ord(code)} /g] >> "
            f"/FirstChar {ord(code)} /LastChar {ord(code)} /Widths [1000] /Resources {writer.resources(procedure)} >>"))


def type3_glyph_through_another_font(writer):
    """Font T3a's glyph paints a spot and shows a glyph of font T3b, which
    paints black: no cycle, and every reader draws both."""
    procedure_a = "1000 0 d0 /CSOrange cs 1 scn 0 0 500 500 re f BT /T3b 500 Tf 500 500 Td (b) Tj ET"
    procedure_b = "1000 0 d0 0 0 0 1 k 0 0 500 500 re f"
    type3_fonts(writer, {"T3a": ("a", procedure_a), "T3b": ("b", procedure_b)})
    return Fixture(
        "type3_glyph_through_another_font",
        "a Type 3 glyph that shows a glyph of another Type 3 font",
        [Page("BT /T3a 96 Tf 12 12 Td (a) Tj ET")],
        regions=[Region(1, 12, 12, 48, 48, {"Tarn Orange": 1}), Region(1, 60, 60, 24, 24, {"Black": 1})],
        page_inks={1: {*PROCESS, "Tarn Orange"}})


def type3_font_cycle(writer):
    """Font T3b's glyph paints black and shows itself again; font T3a's glyph
    paints a spot and shows T3b's. Readers cut the cycle at the repeated
    font: shown inside its own glyph, T3b draws nothing. On page 2, font
    T3c has no resources of its own: its glyph finds itself in the page's,
    which must keep it for the page's own text."""
    procedure_b = "1000 0 d0 0 0 0 1 k 0 0 500 500 re f BT /T3b 1000 Tf 500 500 Td (b) Tj ET"
    procedure_a = "1000 0 d0 /CSOrange cs 1 scn 0 0 500 500 re f BT /T3b 500 Tf 500 500 Td (b) Tj ET"
    type3_fonts(writer, {"T3a": ("a", procedure_a), "T3b": ("b", procedure_b)})
    procedure_c = "1000 0 d0 0 1 0 0 k 0 0 500 500 re f BT /T3c 1000 Tf 500 500 Td (c) Tj ET"
    writer.fonts["T3c"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << /g {writer.pdf.add_stream('', procedure_c.encode('latin-1'))} 0 R >> "
        "/Encoding << /Type /Encoding /Differences [99 /g] >> /FirstChar 99 /LastChar 99 /Widths [1000] >>")
    return Fixture(
        "type3_font_cycle",
        "a Type 3 glyph that shows its own font, and a glyph of another Type 3 font that shows it",
        [Page("BT /T3b 96 Tf 12 12 Td (b) Tj ET\nBT /T3a 96 Tf 72 72 Td (a) Tj ET"),
         Page("BT /T3c 96 Tf 12 12 Td (c) Tj ET\nBT /T3c 48 Tf 96 96 Td (c) Tj ET")],
        regions=[Region(1, 12, 12, 48, 48, {"Black": 1}), Region(1, 72, 72, 48, 48, {"Tarn Orange": 1}),
                 Region(1, 120, 120, 24, 24, {"Black": 1}),
                 Region(2, 12, 12, 48, 48, {"Magenta": 1}), Region(2, 96, 96, 24, 24, {"Magenta": 1})],
        page_inks={1: {*PROCESS, "Tarn Orange"}, 2: {*PROCESS}},
        notices={1: r"Type 3 font", 2: r"shows that font itself \(/T3c\)"},
        host_settings="language = en\n")


def type3_fonts_nested_too_deep(writer):
    """Type 3 fonts whose glyphs each show the next font, 300 deep: deeper
    than the host follows, so the page fails with its reason instead of
    overflowing the stack on a chain of many thousands."""
    depth = 300
    fonts = {}
    for level in range(depth):
        inner = f" BT /T3n{level + 1} 500 Tf 500 500 Td (a) Tj ET" if level + 1 < depth else ""
        fonts[f"T3n{level}"] = ("a", "1000 0 d0 0 0 0 1 k 0 0 500 500 re f" + inner)
    type3_fonts(writer, fonts)
    return Fixture("type3_fonts_nested_too_deep", "Type 3 fonts that show one another 300 deep",
                   [Page("BT /T3n0 96 Tf 12 12 Td (a) Tj ET")], failure=r"(?i)page 1\b.*nest more than",
                   failing_page=1, host_settings="language = en\n", compare_with_tiffsep=False)


def content_cut_in_an_operator(writer):
    content = b"1 0 0 0 k 12 12 60 60 re f\n0 1 0 0 k 72 72 6"
    return fails_on_page(
        "content_cut_in_an_operator",
        "a compressed content stream without its end marker that breaks off among an operator's operands",
        [Page("", raw_content=deflated_without_end(content))], 1)


def flate_image_ends_early(writer):
    samples = deflated_without_end(bytes(range(256)) * 32)  # half the image, then no end marker
    writer.xobjects["ImEarly"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Filter /FlateDecode", samples, compress=False)
    return fails_on_page(
        "flate_image_ends_early",
        "an image whose compressed samples end without their end marker halfway down the image",
        [Page("q 120 0 0 120 12 12 cm /ImEarly Do Q")], 1)


def damaged_jpx(writer):
    damaged = GRAY_JP2[:140] + bytes(range(60, 0, -1)) + GRAY_JP2[200:]
    writer.xobjects["ImJpx"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /Filter /JPXDecode",
        damaged, compress=False)
    return fails_on_page(
        "damaged_jpx",
        "a second page whose JPX image's code stream is damaged",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60)), Page("q 96 0 0 96 24 24 cm /ImJpx Do Q")], 2)


def odd_bits_per_component(writer):
    writer.xobjects["ImOdd"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 3",
        bytes(range(24)))
    return fails_on_page(
        "odd_bits_per_component",
        "an image of 3 bits a sample, which no PDF allows",
        [Page("q 96 0 0 96 24 24 cm /ImOdd Do Q")], 1)


def plate_titles(writer):
    return Fixture(
        "plate_titles",
        "one page of cyan and a spot; every plate's title and creator are plain text",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\n/CSOrange cs 1 scn " + rect(72, 72, 60, 60))],
        titled_plates=True)


def values_postscript_refuses(writer):
    """Numbers a PDF reader takes and PostScript refuses: each page draws,
    whether its plates are vector or raster."""
    writer.fonts["F1"] = writer.helvetica_bold()
    ramp = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>")
    writer.shadings["ShNegative"] = writer.pdf.add(
        f"<< /ShadingType 3 /ColorSpace /DeviceCMYK /Coords [72 72 -10 72 72 60] /Function {ramp} 0 R "
        "/Extend [false true] >>")
    return Fixture(
        "values_postscript_refuses",
        "a dash pattern with a negative length, a radial shading with a negative radius, "
        "and text through a matrix squeezed flat",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\n0 0 0 1 K 4 w [6 -2] 0 d 84 36 m 132 36 l S"),
         Page("q 12 12 120 120 re W n /ShNegative sh Q"),
         Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\nBT /F1 12 Tf 0 0 0 1 k 1 0 0 0 84 100 Tm (Wick) Tj ET")],
        regions=[Region(1, 12, 12, 60, 60, {"Cyan": 1}), Region(3, 12, 12, 60, 60, {"Cyan": 1})],
        # Ghostscript refuses the shading of negative radius and draws nothing of it
        compare_with_tiffsep=False)


def cff_index(items):
    """A CFF INDEX of byte strings, with 4-byte offsets."""
    if not items:
        return b"\0\0"
    offsets, at = [], 1
    for item in items:
        offsets.append(at)
        at += len(item)
    offsets.append(at)
    return (len(items).to_bytes(2, "big") + b"\4" + b"".join(o.to_bytes(4, "big") for o in offsets)
            + b"".join(items))


def charstring_number(value):
    if -107 <= value <= 107:
        return bytes([value + 139])
    if 108 <= value <= 1131:
        return bytes([(value - 108) // 256 + 247, (value - 108) % 256])
    return bytes([(-value - 108) // 256 + 251, (-value - 108) % 256])


def cff_numbers(*values):
    return b"".join(map(charstring_number, values))


def bare_cff_font(name, own_strings, glyphs, private_extra=b""):
    """A bare CFF font of `glyphs` (their SIDs and charstrings, from glyph 1
    on; glyph 0 is empty), its own strings `own_strings` (bytes) from SID
    391, with the Private DICT's entries `private_extra` (bytes) besides its
    width."""
    def dict_number(value):
        return b"\x1d" + value.to_bytes(4, "big", signed=True)
    private = private_extra + dict_number(0) + b"\x14"  # defaultWidthX 0
    strings = cff_index(own_strings)
    header = b"\1\0\4\4"
    names = cff_index([name.encode("latin-1")])

    def top_dict(charset, charstrings, private_at):
        return (dict_number(charset) + b"\x0f" + dict_number(charstrings) + b"\x11"
                + dict_number(len(private)) + dict_number(private_at) + b"\x12")
    before = len(header) + len(names) + len(cff_index([top_dict(0, 0, 0)])) + len(strings) + len(cff_index([]))
    charset = b"\0" + b"".join(sid.to_bytes(2, "big") for sid, _ in glyphs)
    charstrings = cff_index([b"\x0e"] + [charstring for _, charstring in glyphs])
    top = top_dict(before, before + len(charset), before + len(charset) + len(charstrings))
    return header + names + cff_index([top]) + strings + cff_index([]) + charset + charstrings + private


# A square of 600 units that fills its advance: width, rmoveto, rlineto, endchar.
CFF_SQUARE = cff_numbers(600, 0, 0) + b"\x15" + cff_numbers(600, 0, 0, 600, -600, 0) + b"\x05\x0e"


def square_font(name, glyph_name, private_extra=b""):
    """A bare CFF font of one glyph, a square of 600 units that fills its
    advance, named `glyph_name` (bytes, any), with the Private DICT's entries
    `private_extra` (bytes) besides its width."""
    # the glyph's name is the first string of the font's own
    return bare_cff_font(name, [glyph_name], [(391, CFF_SQUARE)], private_extra)


def accented_font(name):
    """A bare CFF font whose glyph "A.accented" is composed, as a Type 2
    charstring's endchar of four operands composes it, of the glyphs of
    StandardEncoding's A (a square of 600 units) and acute (a bar above it)."""
    accent = cff_numbers(600, 100, 700) + b"\x15" + cff_numbers(400, 0, 0, 200, -400, 0) + b"\x05\x0e"
    accented = cff_numbers(600, 0, 0, 65, 194) + b"\x0e"  # width adx ady bchar achar endchar
    # glyphs 1 to 3: A (SID 34), acute (SID 125), and the font's own first string
    return bare_cff_font(name, [b"A.accented"], [(34, CFF_SQUARE), (125, accent), (391, accented)])


def accented_glyph_in_cff_font(writer):
    """An accented glyph of an embedded CFF font, shown alone, in a form
    nested deeper than the plates' PDF files look for the page's fonts: the
    plate cuts the font's program to the glyphs it shows."""
    program = writer.pdf.add_stream("/Subtype /Type1C", accented_font("TarnAccented"))
    writer.fonts["FAccented"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /TarnAccented /FirstChar 65 /LastChar 65 /Widths [600] "
        "/Encoding << /Type /Encoding /Differences [65 /A.accented] >> "
        f"/FontDescriptor << /Type /FontDescriptor /FontName /TarnAccented /Flags 4 /FontBBox [0 0 600 900] "
        f"/ItalicAngle 0 /Ascent 900 /Descent 0 /CapHeight 600 /StemV 80 /FontFile3 {program} 0 R >> >>")
    depth = 36
    writer.xobjects[f"Fm{depth}"] = writer.form("BT /FAccented 60 Tf 0 0 0 1 k 12 24 Td (AA) Tj ET", (0, 0, 144, 144))
    for level in range(depth - 1, 0, -1):
        writer.xobjects[f"Fm{level}"] = writer.form(f"/Fm{level + 1} Do", (0, 0, 144, 144))
    return Fixture(
        "accented_glyph_in_cff_font",
        "two glyphs of an embedded CFF font, each a square with a bar above it composed of two other glyphs "
        "of the font, in a form nested 36 deep",
        [Page("/Fm1 Do")],
        regions=[Region(1, 12, 24, 72, 36, {"Black": 1}), Region(1, 18, 66, 24, 12, {"Black": 1}),
                 Region(1, 54, 66, 24, 12, {"Black": 1}), Region(1, 12, 84, 120, 48, {})],
        page_inks={1: {*PROCESS}})


def postscript_numbers_and_names(writer):
    """What PostScript reads otherwise than a PDF reader unless it is written
    with care: each draws on vector plates as on raster ones."""
    program = writer.pdf.add_stream("/Subtype /Type1C", square_font("TarnSquare", b"square\rname"))
    writer.fonts["FSquare"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /TarnSquare /FirstChar 65 /LastChar 65 /Widths [600] "
        "/Encoding << /Type /Encoding /Differences [65 /square#0Dname] >> "
        f"/FontDescriptor << /Type /FontDescriptor /FontName /TarnSquare /Flags 4 /FontBBox [0 0 600 600] "
        f"/ItalicAngle 0 /Ascent 600 /Descent 0 /CapHeight 600 /StemV 80 /FontFile3 {program} 0 R >> >>")
    tiny = "0." + "0" * 30 + "1"
    return Fixture(
        "postscript_numbers_and_names",
        "a dash pattern of lengths too small for PostScript's numbers, which draws a solid line, "
        "and a CFF glyph whose name holds a carriage return",
        [Page(f"0 0 0 1 K 6 w [{tiny} {tiny}] 0 d 12 72 m 132 72 l S"),
         Page("BT /FSquare 60 Tf 0 0 0 1 k 12 42 Td (AA) Tj ET")],
        regions=[Region(2, 12, 42, 72, 36, {"Black": 1})],
        lines=[Line(1, "Black", 12, 72, 132, 72)])


def font_postscript_refuses(writer):
    """A font that PDF readers draw and PostScript refuses to define: eight
    blue zones, where PostScript takes seven."""
    blue_values = b"".join(bytes([139 + 10 * zone, 139 + 10 * zone + 5]) for zone in range(8)) + b"\x06"
    program = writer.pdf.add_stream("/Subtype /Type1C", square_font("TarnBlues", b"square", blue_values))
    writer.fonts["FBlues"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /TarnBlues /FirstChar 65 /LastChar 65 /Widths [600] "
        "/Encoding << /Type /Encoding /Differences [65 /square] >> "
        f"/FontDescriptor << /Type /FontDescriptor /FontName /TarnBlues /Flags 4 /FontBBox [0 0 600 600] "
        f"/ItalicAngle 0 /Ascent 600 /Descent 0 /CapHeight 600 /StemV 80 /FontFile3 {program} 0 R >> >>")
    return Fixture(
        "font_postscript_refuses",
        "two squares of a CFF font with more blue zones than PostScript takes, beside a cyan square",
        [Page("1 0 0 0 k " + rect(12, 84, 48, 48) + "\nBT /FBlues 60 Tf 0 0 0 1 k 12 24 Td (AA) Tj ET")],
        regions=[Region(1, 12, 24, 72, 36, {"Black": 1}), Region(1, 12, 84, 48, 48, {"Cyan": 1})],
        page_inks={1: {*PROCESS}})


# The shapes of the glyph-name fixtures' glyphs: a square of 600 units, a
# bar above it, and a narrow upright bar.
CFF_BAR_ABOVE = cff_numbers(600, 100, 700) + b"\x15" + cff_numbers(400, 0, 0, 200, -400, 0) + b"\x05\x0e"
CFF_UPRIGHT = cff_numbers(600, 250, 0) + b"\x15" + cff_numbers(100, 0, 0, 600, -100, 0) + b"\x05\x0e"


def cid_font_of_glyph_numbers(writer, key, name, cff, glyph_count):
    """A Type 0 font by Identity-H over a CIDFontType0 of the bare CFF
    `cff`, each CID its glyph number: the page's glyphs are found by number,
    never by name, by every reader."""
    program = writer.pdf.add_stream("/Subtype /CIDFontType0C", cff)
    writer.fonts[key] = writer.pdf.add(
        f"<< /Type /Font /Subtype /Type0 /BaseFont /{name} /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        f"/Subtype /CIDFontType0 /BaseFont /{name} /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        f"/Supplement 0 >> /DW 600 /W [1 [{' '.join(['600'] * glyph_count)}]] "
        f"/FontDescriptor << /Type /FontDescriptor /FontName /{name} /Flags 4 /FontBBox [0 0 600 900] "
        f"/ItalicAngle 0 /Ascent 900 /Descent 0 /CapHeight 600 /StemV 80 /FontFile3 {program} 0 R >> >>] >>")


def in_forms_nested_deeper_than_fonts_are_looked_for(writer, content, depth=36):
    """`content` in forms nested `depth` deep: deeper than a plate's PDF
    looks for the page's fonts, so the plate makes the fonts it shows."""
    writer.xobjects[f"Fm{depth}"] = writer.form(content, (0, 0, 144, 144))
    for level in range(depth - 1, 0, -1):
        writer.xobjects[f"Fm{level}"] = writer.form(f"/Fm{level + 1} Do", (0, 0, 144, 144))
    return "/Fm1 Do"


def glyph_names_in_cff_fonts(writer):
    """Glyphs of CFF fonts whose names do not find them alone, shown by
    number in forms nested deeper than a plate's PDF looks for fonts: two
    glyphs of one name, a name that a NUL cuts to another glyph's, and a
    name of 200 bytes; each glyph is its own shape on every plate."""
    fonts = {
        # glyph 1 a square, glyph 2 a bar above it, both named "own0"
        "FAlike": bare_cff_font("TarnAlike", [b"own0"], [(391, CFF_SQUARE), (391, CFF_BAR_ABOVE)]),
        # glyph 1 a square named "sq", glyph 2 an upright bar named "sq\0bar"
        "FNul": bare_cff_font("TarnNul", [b"sq", b"sq\0bar"], [(391, CFF_SQUARE), (392, CFF_UPRIGHT)]),
        # glyph 1 an upright bar named "short", glyph 2 a square named by 200 bytes
        "FLong": bare_cff_font("TarnLong", [b"short", b"g" * 200], [(391, CFF_UPRIGHT), (392, CFF_SQUARE)]),
    }
    for key, cff in fonts.items():
        cid_font_of_glyph_numbers(writer, key, key[1:], cff, 2)
    text = ("BT 0 0 0 1 k /FAlike 24 Tf 12 100 Td <00010002> Tj /FNul 24 Tf 0 -40 Td <00010002> Tj "
            "/FLong 24 Tf 0 -40 Td <00010002> Tj ET")
    return Fixture(
        "glyph_names_in_cff_fonts",
        "glyphs of CFF fonts whose names do not find them alone (two of one name, a NUL in one, one of 200 "
        "bytes), shown by number in forms nested 36 deep",
        [Page(in_forms_nested_deeper_than_fonts_are_looked_for(writer, text))],
        regions=[Region(1, 12, 100, 14, 14, {"Black": 1}), Region(1, 30, 117.5, 7, 3.5, {"Black": 1}),
                 Region(1, 27, 100, 8, 14, {}), Region(1, 12, 60, 14, 14, {"Black": 1}),
                 Region(1, 27, 60, 4, 14, {}), Region(1, 12, 20, 5, 14, {}), Region(1, 28, 22, 10, 10, {"Black": 1})],
        page_inks={1: {*PROCESS}})


def accent_composed_of_itself(writer):
    """A CFF glyph whose endchar composes it of itself (its own code as the
    base), which Ghostscript would run through without end, beside a square
    of the same font, in forms nested deeper than a plate's PDF looks for
    fonts. Not held to tiffsep: Ghostscript does not end on the page."""
    looped = cff_numbers(600, 0, 0, 194, 65) + b"\x0e"  # base: acute (194) itself; accent: A (65)
    cff = bare_cff_font("TarnLooped", [], [(34, CFF_SQUARE), (125, looped)])
    cid_font_of_glyph_numbers(writer, "FLooped", "TarnLooped", cff, 2)
    text = "BT 0 0 0 1 k /FLooped 48 Tf 12 60 Td <00010002> Tj ET"
    return Fixture(
        "accent_composed_of_itself",
        "a CFF glyph composed of itself beside a square of the same font, in forms nested 36 deep",
        [Page(in_forms_nested_deeper_than_fonts_are_looked_for(writer, text))],
        regions=[Region(1, 12, 60, 28, 28, {"Black": 1})], page_inks={1: {*PROCESS}})


def refused_font_page(writer, name, subtype, file_key, font_file, about):
    """A page of text in a simple font of a program FreeType may refuse, in
    forms nested deeper than a plate's PDF looks for fonts."""
    writer.fonts["FRefused"] = writer.pdf.add(
        f"<< /Type /Font /Subtype /{subtype} /BaseFont /{name} /FirstChar 65 /LastChar 65 /Widths [600] "
        f"/FontDescriptor << /Type /FontDescriptor /FontName /{name} /Flags 32 /FontBBox [0 0 600 600] "
        f"/ItalicAngle 0 /Ascent 600 /Descent 0 /CapHeight 600 /StemV 80 /{file_key} {font_file} 0 R >> >>")
    text = "BT /FRefused 48 Tf 0 0 0 1 k 12 24 Td (AA) Tj 0 60 Td 24 Tf (A) Tj ET"
    return Fixture(name.lower(), about, [Page(in_forms_nested_deeper_than_fonts_are_looked_for(writer, text))],
                   page_inks={1: {*PROCESS}})


def cff_cut_inside_charstrings(writer):
    cff = bare_cff_font("Cff_Cut_Inside_Charstrings", [b"own0"], [(34, CFF_SQUARE), (391, CFF_UPRIGHT)])
    # the font ends inside the glyphs' programs: the Private DICT and the last charstrings are gone
    program = writer.pdf.add_stream("/Subtype /Type1C", cff[:len(cff) - 20])
    return refused_font_page(writer, "Cff_Cut_Inside_Charstrings", "Type1", "FontFile3", program,
                             "text in a CFF font cut short inside its glyphs' programs")


def cff_of_65535_charstrings(writer):
    cff = bytearray(bare_cff_font("Cff_Of_65535_Charstrings", [], [(34, CFF_SQUARE)]))
    # the CharStrings INDEX says 65,535 glyphs where it holds two
    at = cff.index(b"\x00\x02\x04\x00\x00\x00\x01\x00\x00\x00\x02")
    cff[at:at + 2] = b"\xff\xff"
    program = writer.pdf.add_stream("/Subtype /Type1C", bytes(cff))
    return refused_font_page(writer, "Cff_Of_65535_Charstrings", "Type1", "FontFile3", program,
                             "text in a CFF font whose CharStrings INDEX counts 65,535 glyphs it does not hold")


def cff_of_65535_glyphs_shown_by_hundreds(writer):
    """A bare CFF font of 65,535 glyphs, all empty but eight squares, of
    which 300 distinct glyphs are shown by number in forms nested deeper than
    a plate's PDF looks for fonts: the plate makes one font of the program,
    however many of its glyphs the page shows."""
    glyph_count = 65535
    squares = {211 * row * 20 + 211 * column for row, column in
               [(0, 1), (1, 19), (3, 7), (6, 12), (8, 3), (10, 16), (12, 9), (14, 19)]}
    # glyph 0 is the helper's own; each other glyph's name is the string of
    # its number, a standard string up to 390, the font's own "g391" on: each
    # name finds its glyph alone
    glyphs = [(number, CFF_SQUARE if number in squares else b"\x0e") for number in range(1, glyph_count)]
    names = [b"g%d" % number for number in range(391, glyph_count)]
    cid_font_of_glyph_numbers(writer, "FMany", "TarnMany", bare_cff_font("TarnMany", names, glyphs), 1)
    # 15 rows of 20 glyphs 211 numbers apart, at 6 points: 3.6 points apart
    rows = [" ".join(f"{211 * (row * 20 + column):04X}" for column in range(20)) for row in range(15)]
    text = "BT 0 0 0 1 k /FMany 6 Tf 6 TL 12 124 Td " + " ".join(f"<{row}> ' " for row in rows) + "ET"
    return Fixture(
        "cff_of_65535_glyphs_shown_by_hundreds",
        "300 distinct glyphs, eight of them squares, of a CFF font of 65,535 glyphs, shown by number in forms "
        "nested 36 deep",
        [Page(in_forms_nested_deeper_than_fonts_are_looked_for(writer, text))], page_inks={1: {*PROCESS}})


def truetype_without_metrics(writer):
    font = bytearray(TRUETYPE_FONT.read_bytes())
    count = int.from_bytes(font[4:6], "big")
    for index in range(count):
        record = 12 + 16 * index
        if font[record:record + 4] == b"hhea":
            offset = int.from_bytes(font[record + 8:record + 12], "big")
            font[offset + 34:offset + 36] = b"\0\0"  # numberOfHMetrics: none
    program = writer.pdf.add_stream(f"/Length1 {len(font)}", bytes(font))
    return refused_font_page(writer, "Truetype_Without_Metrics", "TrueType", "FontFile2", program,
                             "text in a TrueType font whose hmtx table holds no metrics")


def clip_beyond_postscript_numbers(writer):
    scaled = "1000000000.0 0 0 1000000000.0 0 0 cm " * 5
    clip = f"q {scaled}0 0 1 1 re W n Q"
    # The same clip in a glyph that only the Black plate draws: the plates
    # before it are made before the clip is met.
    glyph = f"1000 0 0 0 1000 1000 d1 {clip} 0 0 1000 1000 re f"
    procedure = writer.pdf.add_stream("", glyph.encode("latin-1"))
    writer.fonts["T3"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << /square {procedure} 0 R >> /Encoding << /Type /Encoding /Differences [97 /square] >> "
        "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>")
    return Fixture(
        "clip_beyond_postscript_numbers",
        "a clip through a transformation larger than any number PostScript reads, set and given back "
        "between two squares; the same clip in a Type 3 glyph that overprints a cyan square",
        [Page("1 0 0 0 k " + rect(12, 12, 48, 48) + f"\n{clip}\n0 0 0 1 k " + rect(84, 84, 48, 48)),
         Page("1 0 0 0 k " + rect(12, 12, 48, 48) + "\n/GSOverprint gs 0 0 0 1 k BT /T3 48 Tf 84 84 Td (a) Tj ET")],
        regions=[Region(1, 12, 12, 48, 48, {"Cyan": 1}), Region(1, 84, 84, 48, 48, {"Black": 1}),
                 Region(2, 12, 12, 48, 48, {"Cyan": 1}), Region(2, 84, 84, 48, 48, {"Black": 1})])


def overprint_in_isolated_group(writer):
    writer.xobjects["FmIsolated"] = writer.form(
        "/GSOverprint gs 0 1 0 0 k " + rect(0, 0, 48, 48), (0, 0, 48, 48), "/Group << /S /Transparency /I true >>")
    return Fixture(
        "overprint_in_isolated_group",
        "magenta overprinting cyan inside an isolated transparency group, which knocks the cyan out",
        [Page("1 0 0 0 k " + rect(12, 12, 120, 60) + "\nq 1 0 0 1 48 18 cm /FmIsolated Do Q")],
        regions=[
            Region(1, 12, 12, 30, 60, {"Cyan": 1}),
            Region(1, 52, 22, 40, 40, {"Magenta": 1}),
        ],
        stays_vector=True)


def cmyk_axial_pattern(writer, key, cmyk, coords, extra):
    """A shading pattern of an axial ramp from paper to `cmyk` along `coords` (x0 y0 x1 y1)."""
    ramp = writer.pdf.add(f"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [{cmyk}] /N 1 >>")
    shading = writer.pdf.add(
        f"<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [{coords}] /Function {ramp} 0 R {extra} >>")
    writer.patterns[key] = writer.pdf.add(f"<< /Type /Pattern /PatternType 2 /Shading {shading} 0 R >>")


def shading_background(writer):
    cmyk_axial_pattern(writer, "PatBackground", "1 0 0 0", "60 0 84 0", "/Background [0 0 1 0] /Extend [false false]")
    return Fixture(
        "shading_background",
        "a shading pattern whose background colour fills the shape beyond the gradient",
        [Page("/Pattern cs /PatBackground scn " + rect(12, 12, 120, 120))],
        regions=[
            Region(1, 12, 12, 40, 120, {"Yellow": 1}),
            Region(1, 92, 12, 40, 120, {"Yellow": 1}),
        ],
        stays_vector=True)


# ---------------------------------------------------------------------------
# Constructs of third-party files: each one separates as the PDF model says.

SQUARE_GLYPH = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"


def optional_content_in_text_object(writer):
    """A layer that is off in the default configuration, opened and closed
    inside a text object: the glyphs shown while it is open do not print,
    those before and after it in the same text object do."""
    off = writer.pdf.add("<< /Type /OCG /Name (Off) >>")
    writer.properties["OCOff"] = off
    writer.catalog_extra = f"/OCProperties << /OCGs [{off} 0 R] /D << /Order [{off} 0 R] /OFF [{off} 0 R] >> >>"
    type3_fonts(writer, {"T3Square": ("a", SQUARE_GLYPH)})
    return Fixture(
        "optional_content_in_text_object",
        "in one text object: a black glyph, a spot glyph inside a layer that is off, a magenta glyph after the "
        "layer's end; a cyan glyph of a second text object wholly inside the layer",
        [Page("\n".join([
            "BT /T3Square 48 Tf 0 0 0 1 k 12 84 Td (a) Tj /OC /OCOff BDC /CSOrange cs 1 scn 0 -72 Td (a) Tj EMC",
            "0 1 0 0 k 72 72 Td (a) Tj ET",
            "/OC /OCOff BDC BT /T3Square 48 Tf 1 0 0 0 k 84 12 Td (a) Tj ET EMC",
        ]))],
        regions=[
            Region(1, 12, 84, 48, 48, {"Black": 1}),
            Region(1, 12, 12, 48, 48, {}),
            Region(1, 84, 84, 48, 48, {"Magenta": 1}),
            Region(1, 84, 12, 48, 48, {}),
        ],
        page_inks={1: set(PROCESS)})


def type3_glyph_showing_text_stroked(writer):
    """A coloured Type 3 glyph that shows text in an uncoloured Type 3
    font, in text render mode 2 (fill and stroke): the glyph sets its own
    fill and stroke colour, which the text inside it takes, whatever the
    colours of the text that shows the glyph."""
    inner = "1000 0 d0 /CSGreen cs 1 scn /CSGreen CS 1 SCN BT /T3Square 500 Tf 0 0 Td (a) Tj ET"
    type3_fonts(writer, {"T3Square": ("a", SQUARE_GLYPH), "T3ShowsText": ("b", inner)})
    return Fixture(
        "type3_glyph_showing_text_stroked",
        "a glyph with colours of its own that shows text, shown in render mode 2 with a magenta stroke "
        "and a yellow fill, and in render mode 1 (stroke alone): the text inside is the glyph's own green",
        [Page("BT 2 Tr 0 1 0 0 K 0 0 1 0 k /T3ShowsText 96 Tf 24 24 Td (b) Tj ET\n"
              "BT 1 Tr 0 1 0 0 K /T3ShowsText 48 Tf 96 96 Td (b) Tj ET")],
        regions=[Region(1, 24, 24, 48, 48, {"Wick Green": 1}), Region(1, 96, 96, 24, 24, {"Wick Green": 1}),
                 Region(1, 84, 24, 48, 60, {})],
        page_inks={1: {*PROCESS, "Wick Green"}})


INDEXED_JP2 = bytes.fromhex(
    # A lossless 16 x 16 JP2 of one 4-bit component whose columns are the
    # indices 0 to 15 (made once with OpenJPEG's encoder).
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a7032680000001669686472"
    "00000010000000100001030700000000000f636f6c7201000000000011000000996a703263ff4fff5100290000000000"
    "10000000100000000000000000000000100000001000000000000000000001030101ff52000c00000001000104040001"
    "ff5c00074020282830ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30"
    "ff90000a0000000000240001ff93df20f0116aa1f0207906f900434f6ddf95f3c11036a1ffd9")


def indexed_jpx(writer):
    """A JPX image of 4-bit indices into a palette over ICC-based RGB: the
    palette's colours, as for any indexed image."""
    base = writer.pdf.add(f"[/ICCBased {writer.pdf.add_stream('/N 3', SRGB_PROFILE.read_bytes())} 0 R]")
    palette = "ffffff" * 8 + "0000ff" * 4 + "ff8000" * 4
    writer.xobjects["ImIndexedJpx"] = writer.pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace [/Indexed {base} 0 R 15 <{palette}>] "
        "/BitsPerComponent 4 /Filter /JPXDecode", INDEXED_JP2, compress=False)
    return Fixture(
        "indexed_jpx",
        "a JPX image of indices 0 to 15, column by column, into a palette of white, blue and orange over sRGB",
        [Page("q 96 0 0 96 24 24 cm /ImIndexedJpx Do Q")],
        regions=[Region(1, 24, 24, 48, 96, {})],
        page_inks={1: set(PROCESS)},
        colour_managed=True)


def key_length_the_library_refuses(writer):
    fixture = Fixture(
        "key_length_the_library_refuses",
        "a file encrypted with the empty user password whose key length (129 bits) MuPDF refuses and qpdf "
        "reads past: separated from qpdf's repaired copy, with a notice",
        [Page("1 0 0 0 k " + rect(12, 12, 60, 60) + "\n/CSGreen cs 1 scn " + rect(72, 72, 60, 60))],
        regions=[Region(1, 12, 12, 60, 60, {"Cyan": 1}), Region(1, 72, 72, 60, 60, {"Wick Green": 1})],
        page_inks={1: {*PROCESS, "Wick Green"}},
        notices={1: r"qpdf"})
    fixture.wrong_key_length = True
    return fixture


RGBA_JP2 = bytes.fromhex(
    # A lossless 16 x 16 sRGB JP2 with an opacity channel (its cdef box), in
    # columns of 4: red opaque, white half transparent, green transparent,
    # blue opaque (made once with OpenJPEG's encoder).
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000004f6a7032680000001669686472"
    "00000010000000100004070700000000000f636f6c720100000000001000000022636465660004000000000001000100"
    "000002000200000003000300010000000001dd6a703263ff4fff51003200000000001000000010000000000000000000"
    "0000100000001000000000000000000004070101070101070101070101ff52000c00000001000104040001ff5c000740"
    "40484850ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a00"
    "000000015f0001ff93df81c82217808525901485387500c2226dc60060414f69479b0fcd87e6c3f361f9b0fcd87e6c3f"
    "361f9b0fcd87e6c3f361f9b0fcd87e6c3f361f9b0fdf81d8114f86b8915844fa309428600e2b837e4ac8b0adab4fd88e"
    "6c3f361f9b0fcd87e6c3f361f9b0fcd87e6c3f361f9b0fcd87e6c3f361f9b0fcd87e6bdf8208114f851fddb2f0846bec"
    "61efb81ddbabfd18b3d37d6d2eada5d5b4bab69756d2eada5d5b4bab69756d2eada5d5b4bab69756d2eada5d5b4bab69"
    "756d2eada5d5b4df81c017d60b306540bdde0a2cda3470214aca55a567a007a0642ed2fb1fa20e95735e7c6d5a7ec473"
    "61f9b0fcd87e6c3f361f9b0fcd87e6c3f35fcfc014221a0f283fcfc0502c5c09c6261237c507092d0bc49e3f09e3f09e"
    "3fcfc068221a0da14f4fad1e163a4d86391de2f599f1e17f2c4860f1805fc7da300017d58e94caca2f9a7232bb4f4cf5"
    "07ed47c3dea3e1e351f0ffd9")


def jpx_with_its_own_alpha(writer):
    """A JPX image whose opacity is in its own data (/SMaskInData 1), over
    a cyan bar: where it is transparent the bar shows, where it is half
    transparent half the bar, on vector plates as on raster plates."""
    writer.xobjects["ImAlphaJpx"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /SMaskInData 1 /Filter /JPXDecode", RGBA_JP2,
        compress=False)
    return Fixture(
        "jpx_with_its_own_alpha",
        "a JPX image of red, half-transparent white, transparent green and blue columns over a cyan bar",
        [Page("1 0 0 0 k " + rect(12, 60, 120, 24) + "\nq 96 0 0 96 24 24 cm /ImAlphaJpx Do Q")],
        regions=[Region(1, 72, 24, 24, 36, {}), Region(1, 72, 60, 24, 24, {"Cyan": 1}),
                 Region(1, 48, 24, 24, 36, {})],
        page_inks={1: set(PROCESS)},
        colour_managed=True)


MATTED_RGBA_JP2 = bytes.fromhex(
    # RGBA_JP2's columns with the half-transparent white stored blended
    # with a green matte, as light green (made once with OpenJPEG's encoder).
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000004f6a7032680000001669686472"
    "00000010000000100004070700000000000f636f6c720100000000001000000022636465660004000000000001000100"
    "000002000200000003000300010000000001b16a703263ff4fff51003200000000001000000010000000000000000000"
    "0000100000001000000000000000000004070101070101070101070101ff52000c00000001010104040001ff5c000740"
    "40484850ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a00"
    "00000001330001ff93cfb498114f8520c8c08f942c3707d7d22525409421f454168c3515cd79f79af3d20705b1fb9591"
    "2825ff19502bafd753c40076cc84d8eefda5b134b8483d1fa700606b39ad1c39c0749f15bc7ff1f81b51ff0259b51fff"
    "198017d60b306572f392cbdd7bbfb03a48000fad454b483a573bf37571cbbba2dcc84500f76a66b51feb75d6a3fd18e6"
    "d47fdf81c017d60b306540bdde0a2cda3470214aca55a567a007a0642ed2fb1fa20e95735e7c6d5a7ec47361f9b0fcd8"
    "7e6c3f361f9b0fcd87e6c3f35fc7da0e00172c0c444e05e9cfc06c2bb00fbe406cdc84656c8568047b0353520024fc50"
    "1a8a27d5fc1fcfc06417d80e46a8a370790fcdab517419430308430988a181c1017fc7da300017d58e94caca2f9a7232"
    "bb4f4cf507ed47c3dea3e1e351f0ffd9")


def jpx_with_its_own_alpha_and_matte(writer):
    """A JPX image whose opacity is in its own data and whose colour was
    blended with a green /Matte: its half-transparent column is white once
    the matte is undone (c = m + (c' - m) / alpha), so over paper it
    prints nothing and over the cyan bar half the bar, not light green."""
    writer.xobjects["ImMattedJpx"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /SMaskInData 1 /Matte [0 1 0] /Filter /JPXDecode",
        MATTED_RGBA_JP2, compress=False)
    return Fixture(
        "jpx_with_its_own_alpha_and_matte",
        "a JPX image of red, half-transparent white blended with a green matte, transparent green and blue "
        "columns over a cyan bar",
        [Page("1 0 0 0 k " + rect(12, 60, 120, 24) + "\nq 96 0 0 96 24 24 cm /ImMattedJpx Do Q")],
        regions=[Region(1, 48, 24, 24, 36, {}), Region(1, 72, 24, 24, 36, {}),
                 Region(1, 72, 60, 24, 24, {"Cyan": 1})],
        page_inks={1: set(PROCESS)},
        colour_managed=True, stays_vector=True)


def luminosity_mask_partial_pixels(writer):
    """A page whose size is no whole number of pixels at 150 dpi, painted to
    its edges: cyan through a luminosity soft mask whose group's bounding
    box is the page, black as a path to the page's corner. Its last partial
    row and column print as the rest of the page does."""
    mask = writer.form("1 g 0 0 144.3 144.3 re f", (0, 0, 144.3, 144.3),
                       "/Group << /S /Transparency /CS /DeviceGray >>")
    writer.extra_states["GSLuminosity"] = writer.pdf.add(
        f"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G {mask} 0 R >> >>")
    return Fixture(
        "luminosity_mask_partial_pixels",
        "a page 144.3 pt a side (300.6 pixels at 150 dpi): its left half cyan through a luminosity soft mask of "
        "white, its right half a black path to the page's corner",
        [Page("q /GSLuminosity gs 1 0 0 0 k 0 0 72 144.3 re f Q\n"
              "0 0 0 1 k 72 0 m 144.3 0 l 144.3 144.3 l 72 144.3 l h f", media=(0, 0, 144.3, 144.3))],
        regions=[Region(1, 0, 0, 72, 144.3, {"Cyan": 1}), Region(1, 72, 0, 72.3, 144.3, {"Black": 1})],
        page_inks={1: set(PROCESS)})


def type3_font_without_resources(writer):
    """A Type 3 font without /Resources whose glyph paints and shows no
    text: nothing to tell of."""
    procedure = writer.pdf.add_stream("", b"1000 0 d0 0 0 0 1 k 0 0 500 500 re f")
    writer.fonts["T3Bare"] = writer.pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << /g {procedure} 0 R >> /Encoding << /Type /Encoding /Differences [97 /g] >> "
        "/FirstChar 97 /LastChar 97 /Widths [1000] >>")
    return Fixture(
        "type3_font_without_resources",
        "text in a Type 3 font without resources of its own, whose glyph paints black",
        [Page("BT /T3Bare 96 Tf 12 12 Td (a) Tj ET")],
        regions=[Region(1, 12, 12, 48, 48, {"Black": 1}), Region(1, 72, 72, 48, 48, {})],
        page_inks={1: set(PROCESS)},
        host_settings="language = en\n")


# ---------------------------------------------------------------------------
# Constructs a plate's PDF holds as they are, whose pages keep vector plates.

def gray_image(writer, width, height, samples, extra=""):
    return writer.pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceGray "
        f"/BitsPerComponent 8 {extra}", bytes(samples))


def clip_by_image_mask(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    soft = gray_image(writer, 5, 1, [255, 191, 128, 64, 0])
    writer.xobjects["ImSoftCyan"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
        f"/SMask {soft} 0 R", bytes([255, 0, 0, 0]))
    writer.xobjects["ImStencil"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
        bytes([0b10000000, 0b01000000]))
    cmyk_axial_pattern(writer, "PatMagentaRamp", "0 1 0 0", "12 0 60 0", "/Extend [true true]")
    return Fixture(
        "clip_by_image_mask",
        "cyan through an image's soft mask of five steps, with black text over it and beside it, and a stencil "
        "mask filled with a magenta ramp",
        [Page("\n".join([
            "q 120 0 0 48 12 84 cm /ImSoftCyan Do Q",
            "BT /F1 14 Tf 0 0 0 1 k 16 118 Td (Tarn) Tj ET",
            "BT /F1 14 Tf 0 0 0 1 k 76 40 Td (Wick) Tj ET",
            "q /Pattern cs /PatMagentaRamp scn 48 0 0 48 12 12 cm /ImStencil Do Q",
        ]))],
        regions=[
            Region(1, 12, 84, 24, 24, {"Cyan": 1}),
            Region(1, 36, 84, 24, 24, {"Cyan": 191 / 255}),
            Region(1, 60, 84, 24, 48, {"Cyan": 128 / 255}),
            Region(1, 84, 84, 24, 48, {"Cyan": 64 / 255}),
            Region(1, 108, 84, 24, 48, {}),
            Region(1, 12, 36, 24, 24, {"Magenta": (0, 0.55)}),
            Region(1, 36, 36, 24, 24, {}),
            Region(1, 12, 12, 24, 24, {}),
            Region(1, 36, 12, 24, 24, {"Magenta": (0.45, 1)}),
        ],
        page_inks={1: {*PROCESS}}, plate_fonts={1: {"Type 1C"}}, stays_vector=True)


def luminosity_soft_masks(writer):
    writer.xobjects["ImSteps"] = gray_image(writer, 3, 1, [255, 128, 0])
    gray_mask = writer.form(
        "q 108 0 0 24 12 108 cm /ImSteps Do Q\n1 g " + rect(12, 84, 36, 24) + "\n0 g " + rect(48, 84, 36, 24),
        (0, 0, 144, 144), "/Group << /S /Transparency /CS /DeviceGray >>")
    rgb_mask = writer.form(
        "1 1 1 rg " + rect(12, 12, 36, 60) + "\n0.5 0.5 0.5 rg " + rect(48, 12, 36, 60) + "\n/GSHalf gs 1 1 1 rg " +
        rect(84, 12, 36, 60), (0, 0, 144, 144), "/Group << /S /Transparency /CS /DeviceRGB >>")
    writer.extra_states["GSGrayMask"] = writer.pdf.add(
        f"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G {gray_mask} 0 R /BC [0.25] >> >>")
    writer.extra_states["GSRgbMask"] = writer.pdf.add(
        f"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G {rgb_mask} 0 R >> >>")
    return Fixture(
        "luminosity_soft_masks",
        "magenta through a luminosity mask of a gray group (an image, white, black, a backdrop of 25 %), and a spot "
        "through one of an RGB group (white, mid gray, white at half opacity, black elsewhere)",
        [Page("\n".join([
            "q /GSGrayMask gs 0 1 0 0 k " + rect(12, 84, 120, 48) + " Q",
            "q /GSRgbMask gs /CSOrange cs 1 scn " + rect(12, 12, 120, 60) + " Q",
        ]))],
        regions=[
            Region(1, 12, 108, 36, 24, {"Magenta": 1}),
            Region(1, 48, 108, 36, 24, {"Magenta": 128 / 255}),
            Region(1, 84, 108, 36, 24, {}),
            Region(1, 12, 84, 36, 24, {"Magenta": 1}),
            Region(1, 48, 84, 36, 24, {}),
            Region(1, 84, 84, 48, 24, {"Magenta": 0.25}),
            Region(1, 120, 108, 12, 24, {"Magenta": 0.25}),
            Region(1, 12, 12, 36, 60, {"Tarn Orange": 1}),
            Region(1, 48, 12, 36, 60, {"Tarn Orange": (0.3, 0.7)}),
            Region(1, 84, 12, 36, 60, {"Tarn Orange": 0.5}),
            Region(1, 120, 12, 12, 60, {}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}}, stays_vector=True)


def shadings_in_one_ink(writer):
    """Each kind of shading, which a plate holds as a shading of the ink's tint."""
    import struct
    orange = writer.spot("Tarn Orange", SPOTS["CSOrange"][1])
    # Orange and green over CMYK: c = 0.8 g, m = 0.55 o, y = min(1, o + 0.7 g), k = 0
    inks = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ 2 copy 0.7 mul add dup 1 gt { pop 1 } if 3 1 roll 0.8 mul exch 0.55 mul exch 3 -1 roll 0 }")
    two_spots = writer.pdf.add(f"[/DeviceN [/Tarn#20Orange /Wick#20Green] /DeviceCMYK {inks} 0 R]")
    cmyk_axial_pattern(writer, "PatCyanRamp", "1 0 0 0", "12 0 60 0", "/Extend [true true]")
    ramp = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
    writer.shadings["ShRadialOrange"] = writer.pdf.add(
        f"<< /ShadingType 3 /ColorSpace {orange} 0 R /Coords [108 108 0 108 108 24] /Function {ramp} 0 R "
        "/Extend [false true] >>")
    diagonal = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", b"{ add 2 div 0 exch 0 0 }")
    writer.shadings["ShFunctionMagenta"] = writer.pdf.add(
        f"<< /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0 1 0 1] /Matrix [48 0 0 48 12 12] "
        f"/Function {diagonal} 0 R >>")

    def corner(x, y, orange_tint, green_tint, flag=None):
        data = b"" if flag is None else bytes([flag])
        return data + struct.pack(">HHBB", int(x / 144 * 65535), int(y / 144 * 65535),
                                  round(orange_tint * 255), round(green_tint * 255))
    free_form = b"".join(bytes([0]) + corner(*point) for point in [
        (84, 12, 0, 0.5), (108, 12, 1, 0.5), (84, 60, 0, 0.5),
        (108, 12, 1, 0.5), (108, 60, 1, 0.5), (84, 60, 0, 0.5)])
    writer.shadings["ShFreeForm"] = writer.pdf.add_stream(
        f"/ShadingType 4 /ColorSpace {two_spots} 0 R /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 144 0 144 0 1 0 1]", free_form, compress=False)
    # A Coons patch of straight edges: up the left edge, along the top,
    # down the right and back along the bottom; green from 0 below to 1 above.
    edge = [(108, 12), (108, 28), (108, 44), (108, 60), (116, 60), (124, 60), (132, 60),
            (132, 44), (132, 28), (132, 12), (124, 12), (116, 12)]
    patch = bytes([0]) + b"".join(struct.pack(">HH", int(x / 144 * 65535), int(y / 144 * 65535)) for x, y in edge)
    patch += bytes([0, 0, 0, 255, 0, 255, 0, 0])
    writer.shadings["ShCoons"] = writer.pdf.add_stream(
        f"/ShadingType 6 /ColorSpace {two_spots} 0 R /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 144 0 144 0 1 0 1]", patch, compress=False)
    return Fixture(
        "shadings_in_one_ink",
        "an axial shading in DeviceCMYK, a radial one in a Separation space, a function-based one, and a "
        "free-form and a Coons mesh in DeviceN",
        [Page("\n".join([
            "q /Pattern cs /PatCyanRamp scn " + rect(12, 84, 48, 48) + " Q",
            "q 84 84 48 48 re W n /ShRadialOrange sh Q",
            "q 12 12 48 48 re W n /ShFunctionMagenta sh Q",
            "/ShFreeForm sh",
            "/ShCoons sh",
        ]))],
        regions=[
            Region(1, 12, 84, 6, 48, {"Cyan": (0, 0.15)}),
            Region(1, 33, 84, 6, 48, {"Cyan": (0.4, 0.6)}),
            Region(1, 54, 84, 6, 48, {"Cyan": (0.85, 1)}),
            Region(1, 105, 105, 6, 6, {"Tarn Orange": (0, 0.2)}),
            Region(1, 84, 84, 6, 6, {"Tarn Orange": 1}),
            Region(1, 12, 12, 6, 6, {"Magenta": (0, 0.15)}),
            Region(1, 54, 54, 6, 6, {"Magenta": (0.85, 1)}),
            Region(1, 84, 12, 4, 48, {"Tarn Orange": (0, 0.2), "Wick Green": (0.45, 0.55)}),
            Region(1, 104, 12, 4, 48, {"Tarn Orange": (0.8, 1), "Wick Green": (0.45, 0.55)}),
            Region(1, 108, 12, 24, 4, {"Wick Green": (0, 0.2)}),
            Region(1, 108, 56, 24, 4, {"Wick Green": (0.8, 1)}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange", "Wick Green"}}, stays_vector=True)


def tiling_patterns(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    writer.tiling_pattern("PatScaled", "0 1 0 0 k 0 0 12 12 re f", 24, "/Matrix [0.5 0 0 0.5 12 84]")
    writer.tiling_pattern("PatText", "BT /F1 20 Tf 0 0 0 1 k 4 4 Td (T) Tj ET", 24, "/Matrix [1 0 0 1 84 84]")
    writer.xobjects["FmTiles"] = writer.form("/Pattern cs /PatText scn 0 0 48 48 re f", (0, 0, 48, 48),
                                             "/Group << /S /Transparency >>")
    writer.tiling_pattern("PatCyanDots", "1 0 0 0 k 0 0 6 6 re f", 12, "/Matrix [1 0 0 1 12 12]")
    writer.xobjects["ImStencil"] = writer.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
        bytes([0b10000000, 0b01000000]))
    writer.tiling_pattern("PatInner", "0 0 1 0 k 1 1 3 3 re f", 6)
    writer.tiling_pattern("PatOuter", "/Pattern cs /PatInner scn 0 0 12 12 re f", 24, "/Matrix [1 0 0 1 84 12]")
    return Fixture(
        "tiling_patterns",
        "tiling patterns: scaled by their matrix, of text in a transparency group, filling a stencil mask, and "
        "one drawn in the cell of another",
        [Page("\n".join([
            "/Pattern cs /PatScaled scn " + rect(12, 84, 48, 48),
            "q 1 0 0 1 84 84 cm /FmTiles Do Q",
            "q /Pattern cs /PatCyanDots scn 48 0 0 48 12 12 cm /ImStencil Do Q",
            "/Pattern cs /PatOuter scn " + rect(84, 12, 48, 48),
        ]))],
        regions=[
            Region(1, 12, 84, 6, 6, {"Magenta": 1}),
            Region(1, 18, 90, 6, 6, {}),
            Region(1, 48, 120, 6, 6, {"Magenta": 1}),
            # the stencil's top left and bottom right quarters
            Region(1, 12, 36, 6, 6, {"Cyan": 1}),
            Region(1, 18, 42, 6, 6, {}),
            Region(1, 36, 36, 24, 24, {}),
            Region(1, 48, 12, 6, 6, {"Cyan": 1}),
            Region(1, 85, 13, 3, 3, {"Yellow": 1}),
            Region(1, 96, 12, 12, 12, {}),
        ],
        page_inks={1: {*PROCESS}}, plate_fonts={1: {"Type 1C"}}, stays_vector=True)


def tiling_pattern_too_fine(writer):
    writer.tiling_pattern("PatFine", "0 0 0 1 k 0 0 0.0625 0.0625 re f", 0.125)
    return Fixture(
        "tiling_pattern_too_fine",
        "a page filled with a tiling pattern repeated 1.3 million times, more than a plate's PDF is given",
        [Page("/Pattern cs /PatFine scn " + rect(0, 0, 144, 144))])


def overprint_in_isolated_groups(writer):
    writer.fonts["F1"] = writer.helvetica_bold()
    writer.xobjects["FmIsolatedInks"] = writer.form(
        "\n".join(["1 0 0 0 k " + rect(0, 0, 48, 96),
                   "/GSOverprint gs 0 1 0 0 k " + rect(24, 24, 48, 48),
                   "BT /F1 16 Tf 0 0 0 1 k 52 78 Td (OP) Tj ET",
                   "/CSNone cs 1 scn " + rect(76, 0, 20, 20)]),
        (0, 0, 96, 96), "/Group << /S /Transparency /I true >>")
    return Fixture(
        "overprint_in_isolated_groups",
        "over yellow, an isolated group of cyan, then magenta and black text that overprint: the cyan stays "
        "below the magenta, and the group's shape knocks the yellow out; paint in None in it knocks out nothing",
        [Page("0 0 1 0 k " + rect(12, 12, 120, 120) + "\nq 1 0 0 1 24 24 cm /FmIsolatedInks Do Q")],
        regions=[
            Region(1, 12, 12, 120, 12, {"Yellow": 1}),
            Region(1, 24, 24, 24, 24, {"Cyan": 1}),
            Region(1, 48, 48, 24, 48, {"Cyan": 1, "Magenta": 1}),
            Region(1, 72, 48, 24, 48, {"Magenta": 1}),
            Region(1, 100, 24, 32, 20, {"Yellow": 1}),
        ],
        page_inks={1: {*PROCESS}}, plate_fonts={1: {"Type 1C"}}, stays_vector=True)


def shadings_overprinting_in_an_isolated_group(writer):
    orange = writer.spot("Tarn Orange", SPOTS["CSOrange"][1])
    ramp = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
    writer.shadings["ShAxialOrange"] = writer.pdf.add(
        f"<< /ShadingType 2 /ColorSpace {orange} 0 R /Coords [0 0 48 0] /Function {ramp} 0 R "
        "/Extend [false false] >>")
    writer.shadings["ShRadialOrange"] = writer.pdf.add(
        f"<< /ShadingType 3 /ColorSpace {orange} 0 R /Coords [72 72 0 72 72 24] /Function {ramp} 0 R "
        "/Extend [false false] >>")
    triangles = b"".join(bytes([0]) + struct.pack(">HHB", int(x / 144 * 65535), int(y / 144 * 65535), t)
                         for x, y, t in [(0, 96, 0), (48, 96, 255), (0, 120, 0)])
    writer.shadings["ShMeshOrange"] = writer.pdf.add_stream(
        f"/ShadingType 4 /ColorSpace {orange} 0 R /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 144 0 144 0 1]", triangles, compress=False)
    writer.xobjects["FmIsolatedShadings"] = writer.form(
        "\n".join(["1 0 0 0 k " + rect(0, 0, 24, 120),
                    "/GSOverprint gs",
                    "q 0 0 48 24 re W n /ShAxialOrange sh Q",
                    "/ShRadialOrange sh",
                    "/ShMeshOrange sh"]),
        (0, 0, 120, 120), "/Group << /S /Transparency /I true >>")
    return Fixture(
        "shadings_overprinting_in_an_isolated_group",
        "over yellow, an isolated group of cyan, then an axial, a radial and a mesh shading of a spot that "
        "overprint: the cyan stays below each, and each one's shape knocks the yellow out",
        [Page("0 0 1 0 k " + rect(12, 12, 120, 120) + "\nq 1 0 0 1 12 12 cm /FmIsolatedShadings Do Q")],
        regions=[
            Region(1, 12, 12, 24, 24, {"Cyan": 1, "Tarn Orange": (0, 0.55)}),
            Region(1, 38, 12, 20, 24, {"Tarn Orange": (0.5, 1)}),
            Region(1, 64, 24, 68, 6, {"Yellow": 1}),
            Region(1, 80, 80, 8, 8, {"Tarn Orange": (0, 0.35)}),
            Region(1, 100, 80, 4, 8, {"Tarn Orange": (0.6, 0.9)}),
            Region(1, 38, 109, 6, 5, {"Tarn Orange": (0.5, 0.7)}),
            Region(1, 50, 120, 10, 12, {"Yellow": 1}),
            Region(1, 112, 108, 20, 24, {"Yellow": 1}),
        ],
        page_inks={1: {*PROCESS, "Tarn Orange"}}, stays_vector=True)


def spot_spellings(writer):
    """Two spellings of one spot, which the ink manager merges onto one
    plate, and a spot it prints in process. tiffsep knows no ink manager:
    the regions say where the paint goes."""
    red = tint(0, 0.9, 0.8, 0)
    writer.extra_colour_spaces["CSRedUpper"] = writer.spot("TARN RED", red)
    writer.extra_colour_spaces["CSRed"] = writer.spot("Tarn Red", red)
    return Fixture(
        "spot_spellings",
        "a square in TARN RED beside one in Tarn Red at half tint, and a Wick Green one, with ink-alias and "
        "spot-to-process in the host settings",
        [Page("\n".join([
            "/CSRedUpper cs 1 scn " + rect(12, 84, 48, 48),
            "/CSRed cs 0.5 scn " + rect(84, 84, 48, 48),
            "/CSGreen cs 1 scn " + rect(12, 12, 48, 48),
        ]))],
        regions=[
            Region(1, 12, 84, 48, 48, {"Tarn Red": 1}),
            Region(1, 84, 84, 48, 48, {"Tarn Red": 0.5}),
            Region(1, 12, 12, 48, 48, {"Cyan": 0.8, "Yellow": 0.7}),
            Region(1, 84, 12, 48, 48, {}),
        ],
        page_inks={1: {*PROCESS, "Tarn Red"}},
        host_settings="ink-alias = TARN RED -> Tarn Red\nspot-to-process = Wick Green\n",
        compare_with_tiffsep=False, stays_vector=True)


def spot_to_process(writer):
    """Spots printed on the process plates (spot-to-process = all), as
    tiffsep prints a spot it has no plate for (-dMaxSpots=0): through its
    alternate, here CMYK and RGB, in fills, an image, a shading and a
    DeviceN of two spots, over a cyan panel they knock out or overprint."""
    orange = writer.spot("Tarn Orange", SPOTS["CSOrange"][1])
    gold_tint = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.8 0.6 0.1] /N 1 >>")
    writer.extra_colour_spaces["CSGold"] = writer.pdf.add(f"[/Separation /Gold /DeviceRGB {gold_tint} 0 R]")
    pair_tint = writer.pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ exch dup 0.55 mul exch 2 index 0.7 mul add dup 1 gt { pop 1 } if 3 -1 roll 0.8 mul 3 1 roll 0 }",
        compress=False)
    writer.extra_colour_spaces["CSSpotPair"] = writer.pdf.add(
        f"[/DeviceN [/Tarn#20Orange /Wick#20Green] /DeviceCMYK {pair_tint} 0 R]")
    writer.xobjects["ImSpot"] = writer.pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace {orange} 0 R /BitsPerComponent 8",
        bytes([255, 102]))
    ramp = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
    writer.shadings["ShOrange"] = writer.pdf.add(
        f"<< /ShadingType 2 /ColorSpace {orange} 0 R /Coords [12 0 132 0] /Function {ramp} 0 R /Extend [true true] >>")
    return Fixture(
        "spot_to_process",
        "spots on the process plates through their CMYK and RGB alternates: fills knocking out and overprinting "
        "a cyan panel, an image, a shading and a DeviceN of two spots",
        [Page("\n".join([
            "1 0 0 0 k " + rect(12, 96, 120, 36),
            "/CSOrange cs 1 scn " + rect(18, 102, 30, 24),
            "q /GSOverprint gs /CSOrange cs 0.5 scn " + rect(60, 102, 30, 24) + " Q",
            "/CSGold cs 1 scn " + rect(96, 102, 30, 24),
            "q 48 0 0 24 12 66 cm /ImSpot Do Q",
            "/CSSpotPair cs 0.3 0.8 scn " + rect(84, 66, 48, 24),
            "q 12 12 120 48 re W n /ShOrange sh Q",
        ]))],
        regions=[
            Region(1, 18, 102, 30, 24, {"Magenta": 0.55, "Yellow": 1}),
            Region(1, 12, 96, 6, 36, {"Cyan": 1}),
            Region(1, 12, 66, 24, 24, {"Magenta": 0.55, "Yellow": 1}),
            Region(1, 36, 66, 24, 24, {"Magenta": 0.22, "Yellow": 0.4}),
        ],
        page_inks={1: set(PROCESS)}, host_settings="spot-to-process = all\n", tiffsep_options=["-dMaxSpots=0"],
        colour_managed=True)


BUILDERS = [
    overprint_and_knockout, process_overprint, separation_and_devicen, strokes, stroke_edges, text, images,
    spots_in_forms_and_groups, all_colorant,
    transparency_with_spots, opacity_with_spots, alpha_soft_mask_with_spots, knockout_group_with_opacity, blend_modes_on_one_ink, hue_blend, hue_blend_under_a_soft_mask, object_drawn_as_an_image,
    objects_without_a_vector_form_beyond_the_bound, image_with_colour_key_mask, soft_masked_image_with_colour_key_mask,
    vertical_text_with_transparency, overprint_inside_transparency, knockout_group_with_spots, gray, rotation_and_crop_box, repaired_damaged_file,
    device_rgb, device_rgb_other_profiles, icc_based_srgb, cal_rgb, lab, rgb_image, cal_gray,
    icc_based_rgb_profiles, cal_rgb_gammas_and_matrix, gray_with_profiles, pdfx_output_intent,
    pdfx_output_intent_overridden, pdfx_output_intent_unusable, icc_based_cmyk_kept, icc_based_cmyk_converted,
    blend_modes_in_rgb_groups,
    spot_in_tiling_pattern, spot_in_shading, gradient_meshes, spot_in_annotation, spot_in_type3_glyph, opacity_of_type3_glyphs,
    annotation_print_flags, optional_content_print_state, none_colorant, hairlines, sixty_spot_inks,
    total_ink, alternate_colour_spaces,
    broken_content_stream, broken_image_data, broken_image_on_two_pages, short_image_data, tiny_tiling_step,
    flate_without_end_marker, notices_of_both_passes, jpx_colour_space_from_data, type3_glyph_through_another_font, type3_font_cycle,
    type3_fonts_nested_too_deep,
    content_cut_in_an_operator, flate_image_ends_early, damaged_jpx, odd_bits_per_component, plate_titles,
    values_postscript_refuses, overprint_in_isolated_group, shading_background, postscript_numbers_and_names,
    font_postscript_refuses, accented_glyph_in_cff_font, glyph_names_in_cff_fonts,
    clip_beyond_postscript_numbers,
    nested_form_tree, content_bomb, huge_image, huge_rgb_image, huge_media_box, many_clips, tiling_under_the_bound,
    text_in_type1_font, text_in_cff_font, text_in_opentype_font, text_in_truetype_font, text_in_cid_font,
    text_in_cid_cff_font, text_in_type3_font,
    optional_content_in_text_object, type3_font_without_resources,
    clip_by_image_mask, luminosity_soft_masks, shadings_in_one_ink, tiling_patterns, tiling_pattern_too_fine,
    luminosity_mask_partial_pixels, overprint_in_isolated_groups, shadings_overprinting_in_an_isolated_group,
    type3_glyph_showing_text_stroked,
    indexed_jpx,
    key_length_the_library_refuses,
    jpx_with_its_own_alpha,
    jpx_with_its_own_alpha_and_matte,
    spot_to_process,
    spot_spellings,
]


def build(builder):
    """The fixture and its PDF file's bytes."""
    writer = FixtureWriter()
    fixture = builder(writer)
    assert fixture.name == builder.__name__, builder.__name__
    data = writer.finish(fixture.pages)
    if fixture.damage:
        data = damage_cross_references(data)
    if fixture.wrong_key_length:
        data = encrypted_with_wrong_key_length(data)
    return fixture, data


def damage_cross_references(data):
    """Every cross-reference entry and the start of the table moved off by 7 bytes."""
    def shift(match):
        return f"{int(match.group(1)) + 7:010d} 00000 n ".encode("latin-1")
    data = re.sub(rb"(\d{10}) 00000 n ", shift, data)
    return re.sub(rb"startxref\n(\d+)", lambda m: b"startxref\n%d" % (int(m.group(1)) + 7), data)


def encrypted_with_wrong_key_length(data):
    """The file encrypted by qpdf (RC4, 128 bits, the empty user password,
    the same bytes every time), its key length then given as 129 bits."""
    with tempfile.TemporaryDirectory() as folder:
        plain, encrypted = pathlib.Path(folder) / "plain.pdf", pathlib.Path(folder) / "encrypted.pdf"
        plain.write_bytes(data)
        subprocess.run(["qpdf", "--static-id", "--allow-weak-crypto", "--encrypt", "", "owner", "128",
                        "--use-aes=n", "--", str(plain), str(encrypted)], check=True)
        data = encrypted.read_bytes()
    return re.sub(rb"(/Filter /Standard /Length )128\b", rb"\g<1>129", data, count=1)


# Fixtures made only when asked for by name: not held to tiffsep.
ON_REQUEST = [accent_composed_of_itself, cff_cut_inside_charstrings, cff_of_65535_charstrings,
              cff_of_65535_glyphs_shown_by_hundreds, truetype_without_metrics]

FIXTURES = {builder.__name__: builder for builder in BUILDERS + ON_REQUEST}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(builder.__name__ for builder in BUILDERS))
        return
    if sys.argv[1:] == ["--list-vector"]:
        print("\n".join(builder.__name__ for builder in BUILDERS if build(builder)[0].stays_vector))
        return
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        # An option is never a folder: "--help" would otherwise become one
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for builder in BUILDERS + ON_REQUEST:
        if (len(sys.argv) == 2 and builder in BUILDERS) or builder.__name__ in sys.argv[2:]:
            fixture, data = build(builder)
            (folder / f"{fixture.name}.pdf").write_bytes(data)
            print(folder / f"{fixture.name}.pdf")


if __name__ == "__main__":
    main()
