"""Fonts: which family draws a face, the installed families, font files
added; signatures drawn from their strokes."""

import glob
import shutil

import pytest

import kelvarion
from kelvarion import Signature


def test_each_face_with_the_family_that_draws_it():
    listed = {face.face: face for face in kelvarion.fonts()}
    assert {"宋体", "黑体", "楷体", "仿宋"} <= set(listed)
    assert all(face.family for face in listed.values())
    song, missing = kelvarion.fonts(["宋体", "NoSuchFont"])
    assert (song.face, song.replaced) == ("宋体", False) and song.family in kelvarion.font_families()
    assert missing.face == "NoSuchFont" and missing.replaced and missing.family
    families = kelvarion.font_families()
    assert families == sorted(families) and song.family in families


def test_a_font_file_is_added_and_what_is_no_font_refused(tmp_path):
    installed = sorted(glob.glob("/usr/share/fonts/truetype/**/*.ttf", recursive=True))
    if installed:
        copy = tmp_path / "copy.ttf"
        shutil.copy(installed[0], copy)
        kelvarion.add_font_file(copy)
    (tmp_path / "text.ttf").write_text("no font")
    for path, exception in ((tmp_path / "text.ttf", kelvarion.BadArgumentError),
                            (tmp_path, kelvarion.BadArgumentError),
                            (tmp_path / "missing.ttf", kelvarion.StoreError)):
        with pytest.raises(exception):
            kelvarion.add_font_file(path)
    with pytest.raises(TypeError, match="path: expected a path"):
        kelvarion.add_font_file(3)


def test_a_signature_is_drawn_from_its_strokes():
    signature = Signature.from_strokes(400, 150, [[(20, 100), (60, 40), (100, 110)], [(130, 60)]], pen=5,
                                       colour="#000080")
    assert signature.segments == ((20, 100, 60, 40, 5), (60, 40, 100, 110, 5), (130, 60, 130, 60, 5))
    ink = kelvarion.render(signature)
    assert (ink.width, ink.height, ink.colour) == (400, 150, 0x000080)
    assert ink.pixels[70 * 400 + 40] == 255 and ink.pixels[60 * 400 + 130] == 255  # on a stroke, the dot
    assert ink.pixels[10 * 400 + 300] == 0
    assert kelvarion.render(signature, "rgba").ink() == ink.ink()
    assert kelvarion.render_file(signature) == ink.to_png()
    assert kelvarion.render_document(signature, "svg").startswith(b"<?xml")
    assert kelvarion.render_document(signature, "pdf").startswith(b"%PDF-")
    with pytest.raises(ValueError, match="fit: a signature has no texts to fit"):
        kelvarion.render(signature, fit=True)
    with pytest.raises(kelvarion.BadArgumentError, match=r"segments\[0\]\.width"):
        kelvarion.render(Signature(10, 10, [(0, 0, 5, 5, 2000000)]))
