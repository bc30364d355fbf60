"""The layout check's findings as warnings or errors, and fit."""

import warnings

import pytest

import kelvarion
from conftest import CODE, NAME
from kelvarion import Seal

CROWDED = Seal.company("星" * 40, CODE)


def test_a_clean_seal_renders_without_a_word(company):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kelvarion.render(company)
        kelvarion.render_file(company)
        kelvarion.render_document(company, "pdf")
    assert kelvarion.check(company) == []


@pytest.mark.parametrize("render", [kelvarion.render, kelvarion.render_file, kelvarion.render_document])
def test_findings_are_warnings_or_with_strict_an_error(render):
    with pytest.warns(kelvarion.LayoutWarning, match=r"text1: \d+ pairs of characters overlap") as caught:
        render(CROWDED)
    assert all(warning.filename == __file__ for warning in caught)  # they point at the call
    with pytest.raises(kelvarion.CheckError) as raised:
        render(CROWDED, strict=True)
    assert [finding.kind for finding in raised.value.findings] == ["characters-overlap"]
    assert isinstance(raised.value, ValueError)


def test_findings_name_the_fields_as_python_does():
    [finding] = kelvarion.check(CROWDED)
    assert finding.kind == "characters-overlap" and finding.text == 1 and finding.pairs > 30 and finding.fit_helps
    assert finding.fields == ("text1_arc_angle", "text1_char_width")
    assert "(text1_arc_angle, text1_char_width)" in finding.message and "text1CharWidth" not in finding.message
    border = kelvarion.check(Seal.company(NAME, CODE, border_width=1000))
    assert {finding.kind for finding in border} >= {"border-too-wide", "emblem-too-large"}
    assert "border_width 1000 mm" in border[0].message


def test_fit_makes_a_long_name_readable():
    fitted = kelvarion.fit(CROWDED)
    assert kelvarion.check(fitted) == []
    # Only the arc texts' character sizes and arcs change.
    changed = {name for name in ("text1_char_width", "text1_char_height", "text1_arc_angle", "text3_char_width",
                                 "text3_char_height", "text3_arc_angle")
               if getattr(fitted, name) != getattr(CROWDED, name)}
    assert "text1_char_width" in changed and fitted.replace(**{n: getattr(CROWDED, n) for n in changed}) == CROWDED
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert kelvarion.render_file(CROWDED, fit=True) == kelvarion.render_file(fitted)
    with pytest.raises(kelvarion.BadArgumentError, match="only a round seal has arc texts to fit"):
        kelvarion.fit(Seal(shape="triangle", width=40, height=40))
    with pytest.raises(TypeError, match="fit: expected a bool"):
        kelvarion.render(CROWDED, fit="yes")


def test_a_face_that_is_not_installed_is_reported_as_the_layout_is(company):
    replaced = company.replace(face="NoSuchFont")
    with pytest.warns(kelvarion.FontWarning, match="face: 'NoSuchFont' is not installed; it is drawn with '.+'"):
        kelvarion.render_file(replaced)
    [finding] = kelvarion.check(replaced)
    assert (finding.kind, finding.fields, finding.text) == ("face-replaced", ("face",), 0)
    with pytest.raises(kelvarion.CheckError, match="NoSuchFont"):
        kelvarion.render(replaced, strict=True)
    # A face for one text is named by its own field; an unused one not at all.
    own = company.replace(text3_face="NoSuchFont", text2_face="AlsoMissing")
    assert [(f.fields, f.text) for f in kelvarion.check(own)] == [(("text3_face",), 3)]
