"""The package's hints, checked by mypy --strict: the package itself, a
program using it as its documentation shows, and calls the hints must
refuse."""

import os
import subprocess
import sys
import textwrap

import kelvarion

PACKAGE = os.path.dirname(os.path.abspath(kelvarion.__file__))
CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pyproject.toml")

GOOD = """
    import io
    from typing import List
    import kelvarion
    from kelvarion import Seal

    seal: Seal = Seal.company("北京星河科技有限公司", "1101080123456", colour="#d01010")
    seal = seal.replace(dpi=600, shape="round")
    image: kelvarion.Image = kelvarion.render(seal, "rgba")
    png: bytes = kelvarion.render_file(seal, "png") + image.to_png() + kelvarion.render_document(seal, "pdf")
    image.save("seal.png")
    image.save(io.BytesIO(), format="bmp")
    width: int = image.width
    image_kind: str = image.format
    with kelvarion.Context() as context:
        context.render(Seal(shape="triangle", text1="abc", width=40, height=35, border_width=1.0, dpi=300))
    templates: List[kelvarion.Template] = kelvarion.Store("seals.dat").list()
    star: kelvarion.Emblem = kelvarion.STAR
    stamped: "bytes | None" = kelvarion.stamp(png, seal, corner="top-left", x=20, y=30, pages=[1, 2])
    signature = kelvarion.Signature(400, 150, [(0, 0, 10, 10, 2)], colour="#000080")
    kelvarion.stamp("in.pdf", signature, "out.pdf", across=False)
    layout: kelvarion.Layout = kelvarion.layout(seal)
    path: str = layout.texts[0].path
    presets: List[kelvarion.Preset] = kelvarion.presets()
    findings: List[kelvarion.Finding] = kelvarion.check(seal)
    kind: str = findings[0].kind if findings else ""
    fitted: Seal = kelvarion.fit(seal)
    kelvarion.render_file(seal, strict=True, fit=True)
    faces: List[kelvarion.FontFace] = kelvarion.fonts(["宋体"])
    families: List[str] = kelvarion.font_families()
    again: Seal = Seal.from_text(seal.to_text())
    with kelvarion.Signer(pkcs12="id.p12", password=bytearray(b"pin"), certify="forms") as signer:
        kelvarion.stamp("in.pdf", seal, "signed.pdf", signer=signer, allow_rewrite=True)
    kelvarion.Store("seals.dat").backup("backup.dat")
    text: str = image.to_base64()
    drawn: kelvarion.Image = kelvarion.render(kelvarion.Signature.from_strokes(40, 20, [[(1, 1), (9, 9)]]))
"""

BAD = {
    "render(seal, 'png')": 'kelvarion.render(seal, "png")',
    "render_file(seal, 'gif')": 'kelvarion.render_file(seal, "gif")',
    "Seal(shape='hexagon')": 'Seal(shape="hexagon")',
    "Seal(dpi='300')": 'Seal(dpi="300")',
    "Seal positional": 'Seal("round")',
    "Store(3)": "kelvarion.Store(3)",
    "image.width = 3": "kelvarion.render(seal).width = 3",
    "stamp(corner='middle')": 'kelvarion.stamp(b"", seal, corner="middle")',
    "stamp(seal, x='5')": 'kelvarion.stamp(b"", seal, x="5")',
    "render(seal, strict='yes')": 'kelvarion.render(seal, strict="yes")',
    "Signer(certify='all')": 'kelvarion.Signer(pkcs12="id.p12", certify="all")',
    "Signer(password=1234)": 'kelvarion.Signer(pkcs12="id.p12", password=1234)',
}


def mypy(tmp_path, name, source):
    program = tmp_path / name
    program.write_text(textwrap.dedent(source))
    # The installed package is found as any typed package is; the source
    # tree's through MYPYPATH.
    environment = dict(os.environ)
    if os.environ.get("KELVARION_TEST_INSTALLED") != "1":
        environment["MYPYPATH"] = os.path.dirname(PACKAGE)
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--config-file", CONFIG, "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), str(program)],
                          capture_output=True, text=True, cwd=tmp_path, env=environment)


def test_the_package_and_a_program_using_it_type_check(tmp_path):
    run = mypy(tmp_path, "good.py", GOOD)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "Success" in run.stdout


def test_the_hints_refuse_wrong_calls(tmp_path):
    header = "import kelvarion\nfrom kelvarion import Seal\nseal = Seal()\n"
    calls = list(BAD.values())
    run = mypy(tmp_path, "bad.py", header + "\n".join(calls) + "\n")
    assert run.returncode == 1
    for line, what in enumerate(BAD, start=4):
        assert "bad.py:%d: error" % line in run.stdout, (what, run.stdout)
