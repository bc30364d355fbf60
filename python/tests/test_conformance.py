"""The conformance report from Python: a preset passes its rule, a wrong
seal fails on its wrong figures, images and PNG files are measured as they
are, and unknown or mistaken rules and images without a seal are refused."""

import pytest

import kelvarion
from kelvarion import conformance

NAME = "北京星河科技有限公司"
CODE = "1101080123456"


def lines_of(report, part):
    return {line.figure: line for line in report.lines if line.part == part}


def test_the_company_seal_follows_its_rule_and_names_its_faces():
    seal = kelvarion.Seal.company(NAME, CODE)
    for dpi in (300, 600):
        report = conformance.check(seal, "company-1999-25", dpi=dpi)
        assert report.passed and report.failures() == []
        outline = lines_of(report, "outline")
        assert outline["width"].measured == pytest.approx(42, abs=0.3)
        assert outline["width"].unit == "mm" and outline["width"].verdict == "pass"
        name = lines_of(report, "name")
        assert name["face"].note == "AR PL UMing CN" and name["face"].verdict == "pass"
        assert report.emblem_size == pytest.approx(14, abs=0.3)
        arc = report.texts[0]
        assert arc.place == "upper arc" and len(arc.characters) == 10
    assert str(report).startswith("rule company-1999-25: 公章")


def test_a_wrong_seal_fails_on_its_wrong_figures():
    seal = kelvarion.Seal.company(NAME, CODE).replace(face="仿宋", width=40.0, height=40.0)
    report = conformance.check(seal, conformance.Rule("company-1999-25"))
    assert not report.passed
    assert [(l.part, l.figure) for l in report.failures()] == [
        ("outline", "width"), ("outline", "height"), ("name", "face")]
    assert lines_of(report, "name")["face"].note == "described as 仿宋"


def test_an_image_and_a_png_file_are_measured_as_they_are(tmp_path):
    image = kelvarion.render(kelvarion.Seal.company(NAME, CODE), "rgba")
    assert conformance.check(image, "company-1999-25").passed
    path = tmp_path / "seal.png"
    image.save(str(path))
    report = conformance.check(path, "company-1999-25")
    assert report.passed
    assert any(l.figure == "faces" and l.verdict == "note" for l in report.lines)


def test_rules_by_name_file_and_text(tmp_path):
    assert "invoice-2011-7" in conformance.rules()
    assert "国家税务总局公告2011年第7号" in conformance.Rule("invoice-2011-7").source
    own = tmp_path / "mine.rule"
    own.write_text("rule = mine\ntitle = my own\n[outline]\ndiameter = 42 ± 0.3\n", encoding="utf-8")
    assert conformance.Rule(own).title == "my own"
    assert conformance.check(kelvarion.Seal.company(NAME), str(own)).passed
    assert conformance.Rule.parse("rule = parsed\n[outline]\nwidth = 40 ± 1\n").name == "parsed"


def test_bad_rules_and_images_without_a_seal_are_refused(tmp_path):
    with pytest.raises(LookupError, match="no rule named"):
        conformance.Rule("no-such-rule")
    with pytest.raises(kelvarion.BadArgumentError, match=r"the rule:3: width"):
        conformance.Rule.parse("rule = bad\n[outline]\nwidth = 4O\n")
    line = kelvarion.render(kelvarion.Seal.preset("one-line", samples=True))
    with pytest.raises(kelvarion.BadArgumentError, match="no seal outline found"):
        conformance.check(line, "company-1999-25")
    with pytest.raises(OSError):
        conformance.check(str(tmp_path / "missing.png"), "company-1999-25")
    with pytest.raises(TypeError):
        conformance.check(42, "company-1999-25")
