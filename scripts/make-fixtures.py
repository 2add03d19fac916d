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
"""

import dataclasses
import importlib.util
import pathlib
import re
import sys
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
    titled_plates: bool = False     # each plate's Title is "<document>, page N, <plate>"
    damage: bool = False            # the cross-reference table points nowhere; readers repair it
    host_settings: str = ""
    # host setting -> ICC profile, for both sides: "working-cmyk-profile"
    # (tiffsep's output profile) and "default-rgb-profile"
    profiles: dict = dataclasses.field(default_factory=dict)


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
        page_inks={1: {*PROCESS, "Tarn Orange"}})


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
        colour_managed=True)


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


def square_font(name, glyph_name):
    """A bare CFF font of one glyph, a square of 600 units that fills its
    advance, named `glyph_name` (bytes, any)."""
    square = (b"".join(map(charstring_number, (600, 0, 0))) + b"\x15"            # width, rmoveto
              + b"".join(map(charstring_number, (600, 0, 0, 600, -600, 0))) + b"\x05"  # rlineto
              + b"\x0e")                                                          # endchar

    def dict_number(value):
        return b"\x1d" + value.to_bytes(4, "big", signed=True)
    private = dict_number(0) + b"\x14"  # defaultWidthX 0
    strings = cff_index([glyph_name])
    header = b"\1\0\4\4"
    names = cff_index([name.encode("latin-1")])

    def top_dict(charset, charstrings, private_at):
        return (dict_number(charset) + b"\x0f" + dict_number(charstrings) + b"\x11"
                + dict_number(len(private)) + dict_number(private_at) + b"\x12")
    before = len(header) + len(names) + len(cff_index([top_dict(0, 0, 0)])) + len(strings) + len(cff_index([]))
    charset = b"\0" + (391).to_bytes(2, "big")  # the glyph's name is the first string of the font's own
    charstrings = cff_index([b"\x0e", square])
    top = top_dict(before, before + len(charset), before + len(charset) + len(charstrings))
    return header + names + cff_index([top]) + strings + cff_index([]) + charset + charstrings + private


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


def clip_beyond_postscript_numbers(writer):
    scaled = "1000000000.0 0 0 1000000000.0 0 0 cm " * 5
    return Fixture(
        "clip_beyond_postscript_numbers",
        "a clip through a transformation larger than any number PostScript reads, set and given back "
        "between two squares",
        [Page("1 0 0 0 k " + rect(12, 12, 48, 48) + f"\nq {scaled}0 0 1 1 re W n Q\n0 0 0 1 k " + rect(84, 84, 48, 48))],
        regions=[Region(1, 12, 12, 48, 48, {"Cyan": 1}), Region(1, 84, 84, 48, 48, {"Black": 1})])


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
        ])


def shading_background(writer):
    ramp = writer.pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>")
    shading = writer.pdf.add(
        f"<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [60 0 84 0] /Function {ramp} 0 R "
        "/Background [0 0 1 0] /Extend [false false] >>")
    writer.patterns["PatBackground"] = writer.pdf.add(f"<< /Type /Pattern /PatternType 2 /Shading {shading} 0 R >>")
    return Fixture(
        "shading_background",
        "a shading pattern whose background colour fills the shape beyond the gradient",
        [Page("/Pattern cs /PatBackground scn " + rect(12, 12, 120, 120))],
        regions=[
            Region(1, 12, 12, 40, 120, {"Yellow": 1}),
            Region(1, 92, 12, 40, 120, {"Yellow": 1}),
        ])


BUILDERS = [
    overprint_and_knockout, separation_and_devicen, strokes, stroke_edges, text, images,
    spots_in_forms_and_groups, all_colorant,
    transparency_with_spots, knockout_group_with_spots, gray, rotation_and_crop_box, repaired_damaged_file,
    device_rgb, device_rgb_other_profiles, icc_based_srgb, cal_rgb, lab, rgb_image, cal_gray,
    spot_in_tiling_pattern, spot_in_shading, gradient_meshes, spot_in_annotation, spot_in_type3_glyph,
    annotation_print_flags, optional_content_print_state, none_colorant, hairlines, sixty_spot_inks,
    broken_content_stream, broken_image_data, broken_image_on_two_pages, short_image_data, tiny_tiling_step, plate_titles,
    values_postscript_refuses, overprint_in_isolated_group, shading_background, postscript_numbers_and_names,
    clip_beyond_postscript_numbers,
]


def build(builder):
    """The fixture and its PDF file's bytes."""
    writer = FixtureWriter()
    fixture = builder(writer)
    assert fixture.name == builder.__name__, builder.__name__
    data = writer.finish(fixture.pages)
    if fixture.damage:
        data = damage_cross_references(data)
    return fixture, data


def damage_cross_references(data):
    """Every cross-reference entry and the start of the table moved off by 7 bytes."""
    def shift(match):
        return f"{int(match.group(1)) + 7:010d} 00000 n ".encode("latin-1")
    data = re.sub(rb"(\d{10}) 00000 n ", shift, data)
    return re.sub(rb"startxref\n(\d+)", lambda m: b"startxref\n%d" % (int(m.group(1)) + 7), data)


FIXTURES = {builder.__name__: builder for builder in BUILDERS}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(build(builder)[0].name for builder in BUILDERS))
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for builder in BUILDERS:
        fixture, data = build(builder)
        if len(sys.argv) == 2 or fixture.name in sys.argv[2:]:
            (folder / f"{fixture.name}.pdf").write_bytes(data)
            print(folder / f"{fixture.name}.pdf")


if __name__ == "__main__":
    main()
