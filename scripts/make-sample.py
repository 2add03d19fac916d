#!/usr/bin/env python3
"""Writes the sample flyer that ships with Tarnwick: samples/Flyer.pdf.

Two A5 pages (420 x 595 pt) of prepress artwork:
  page 1: cyan, magenta and yellow panels, a black headline, a CMYK photo,
          a panel in the spot colour "Tarn Orange", and that spot overprinting
          a yellow panel;
  page 2: a panel in the spot colour "Wick Green", a DeviceN duotone of
          "Wick Green" and Black, black text, "Tarn Orange" text and a
          four-colour band.
Both pages carry registration marks in the colour "All", which every plate
shows and no plate is named after.

Where each ink is painted alone is listed in REGIONS (points, origin at the
bottom left); the real host's tests check the plates there. The output is the
same byte for byte on every run, so the committed copy can be checked against
the script.

Usage: make-sample.py [OUTPUT.pdf]   (default: samples/Flyer.pdf beside scripts/)
"""

import pathlib
import sys
import zlib

PAGE_WIDTH = 420
PAGE_HEIGHT = 595

# (page, x, y, width, height, the only inks painted there)
REGIONS = [
    (1, 30, 470, 110, 90, ["Cyan"]),
    (1, 155, 470, 110, 90, ["Magenta"]),
    (1, 280, 470, 110, 90, ["Yellow"]),
    (1, 230, 260, 160, 100, ["Tarn Orange"]),
    (1, 240, 130, 60, 80, ["Yellow"]),                 # the yellow panel beside the overprint
    (1, 320, 150, 50, 40, ["Yellow", "Tarn Orange"]),  # spot overprinting yellow
    (2, 30, 400, 170, 150, ["Wick Green"]),
    (2, 220, 400, 170, 150, ["Wick Green", "Black"]),
    (2, 30, 60, 360, 30, ["Cyan"]),
]


def page_one_content():
    return "\n".join([
        # process panels, one ink each
        "0.9 0 0 0 k 30 470 110 90 re f",
        "0 0.9 0 0 k 155 470 110 90 re f",
        "0 0 0.9 0 k 280 470 110 90 re f",
        # headline in black only
        "BT /F1 28 Tf 0 0 0 1 k 30 420 Td (Tarnwick Spring Fair) Tj ET",
        "BT /F1 12 Tf 0 0 0 1 k 30 400 Td (Prints, plates and proofs from the Tarn valley) Tj ET",
        # the photo
        "q 160 0 0 160 30 200 cm /Im1 Do Q",
        # spot panel
        "/CSOrange cs 1 scn 230 260 160 100 re f",
        # yellow panel, overprinted by the spot on its right half
        "0 0 1 0 k 230 120 160 100 re f",
        "q /GSOverprint gs /CSOrange cs 0.8 scn 310 140 70 60 re f Q",
        registration_marks(),
    ])


def page_two_content():
    return "\n".join([
        "/CSGreen cs 1 scn 30 400 170 150 re f",
        "/CSDuotone cs 1 0.45 scn 220 400 170 150 re f",
        "BT /F1 22 Tf 0 0 0 1 k 30 340 Td (Saturday 9 May, Tarn Hall) Tj ET",
        "BT /F1 16 Tf /CSOrange cs 1 scn 30 300 Td (Free entry for all visitors) Tj ET",
        "0.2 0.4 0.6 0.1 k 30 150 360 80 re f",
        "1 0 0 0 k 30 60 360 30 re f",
        registration_marks(),
    ])


def registration_marks():
    marks = ["/CSAll CS 1 SCN 0.5 w"]
    for x, y in ((10, 10), (PAGE_WIDTH - 10, 10), (10, PAGE_HEIGHT - 10), (PAGE_WIDTH - 10, PAGE_HEIGHT - 10)):
        marks.append(f"{x - 6} {y} m {x + 6} {y} l {x} {y - 6} m {x} {y + 6} l S")
    return "\n".join(marks)


def photo_samples():
    """A CMYK gradient of 64 x 64 steps: cyan across, magenta up, a touch of
    yellow. Each step is 8 x 8 samples, so that the photo reaches 230 pixels
    per inch on the page, as print asks, and draws as the 64 steps alone do
    at any resolution, also decoded at a half, a quarter or an eighth."""
    steps = 64
    repeat = 8
    data = bytearray()
    for row in range(steps * repeat):
        for column in range(steps * repeat):
            data += bytes(((column // repeat) * 4, (steps - 1 - row // repeat) * 4, 40, 0))
    return steps * repeat, bytes(data)


class PdfWriter:
    def __init__(self):
        self.objects = []

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def set(self, number, body):
        self.objects[number - 1] = body.encode("latin-1") if isinstance(body, str) else body

    def add(self, body):
        number = self.reserve()
        self.set(number, body)
        return number

    def add_stream(self, dictionary, data, compress=True):
        if compress:
            data = zlib.compress(data, 9)
            dictionary += " /Filter /FlateDecode"
        return self.add(f"<< {dictionary} /Length {len(data)} >>\nstream\n".encode("latin-1") + data + b"\nendstream")

    def write(self, root, info):
        out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(self.objects, start=1):
            offsets.append(len(out))
            out += f"{number} 0 obj\n".encode("latin-1") + body + b"\nendobj\n"
        xref = len(out)
        out += f"xref\n0 {len(self.objects) + 1}\n0000000000 65535 f \n".encode("latin-1")
        for offset in offsets:
            out += f"{offset:010d} 00000 n \n".encode("latin-1")
        out += (f"trailer\n<< /Size {len(self.objects) + 1} /Root {root} 0 R /Info {info} 0 R >>\n"
                f"startxref\n{xref}\n%%EOF\n").encode("latin-1")
        return bytes(out)


def build():
    pdf = PdfWriter()
    catalog = pdf.reserve()
    pages = pdf.reserve()
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    orange_tint = pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.55 1 0] /N 1 >>")
    green_tint = pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.8 0 0.7 0] /N 1 >>")
    all_tint = pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>")
    duotone_tint = pdf.add_stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        b"{ exch dup 0.8 mul exch 0.7 mul 0 exch 4 -1 roll }", compress=False)
    orange = pdf.add(f"[/Separation /Tarn#20Orange /DeviceCMYK {orange_tint} 0 R]")
    green = pdf.add(f"[/Separation /Wick#20Green /DeviceCMYK {green_tint} 0 R]")
    every = pdf.add(f"[/Separation /All /DeviceCMYK {all_tint} 0 R]")
    duotone = pdf.add(f"[/DeviceN [/Wick#20Green /Black] /DeviceCMYK {duotone_tint} 0 R]")
    overprint = pdf.add("<< /Type /ExtGState /OP true /op true /OPM 1 >>")
    size, samples = photo_samples()
    photo = pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width {size} /Height {size} /ColorSpace /DeviceCMYK /BitsPerComponent 8",
        samples)

    page_specs = [
        (page_one_content(),
         f"/ColorSpace << /CSOrange {orange} 0 R /CSAll {every} 0 R >> "
         f"/ExtGState << /GSOverprint {overprint} 0 R >> /XObject << /Im1 {photo} 0 R >>"),
        (page_two_content(),
         f"/ColorSpace << /CSGreen {green} 0 R /CSDuotone {duotone} 0 R /CSOrange {orange} 0 R /CSAll {every} 0 R >>"),
    ]
    kids = []
    for content, resources in page_specs:
        contents = pdf.add_stream("", content.encode("latin-1"))
        kids.append(pdf.add(
            f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 {PAGE_WIDTH} {PAGE_HEIGHT}] "
            f"/Resources << /Font << /F1 {font} 0 R >> {resources} >> /Contents {contents} 0 R >>"))
    pdf.set(pages, f"<< /Type /Pages /Kids [{' '.join(f'{kid} 0 R' for kid in kids)}] /Count {len(kids)} >>")
    pdf.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R >>")
    info = pdf.add("<< /Title (Tarnwick sample flyer) /Producer (Tarnwick make-sample.py) >>")
    return pdf.write(catalog, info)


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    default = pathlib.Path(__file__).resolve().parent.parent / "samples" / "Flyer.pdf"
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) == 2 else default
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(build())
    print(output)


if __name__ == "__main__":
    main()
