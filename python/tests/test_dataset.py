"""kelvarion.dataset: samples as (image, labels), the same on every thread."""

import json
import os

import pytest

from kelvarion import dataset


def test_samples_come_with_their_labels_and_repeat_for_a_seed():
    images = list(dataset.DataSet(seed=3, kinds=["company", "triangle"]).samples(4))
    again = list(dataset.DataSet(seed=3, kinds=["company", "triangle"]).samples(4, threads=4))
    assert [image.rgb for image, _ in images] == [image.rgb for image, _ in again]
    assert [labels for _, labels in images] == [labels for _, labels in again]
    image, labels = images[0]
    assert len(image.rgb) == image.width * image.height * 3
    assert labels["width"] == image.width and labels["image"] == "images/000001.png"
    text = labels["texts"][0]
    assert text["transcription"] and len(text["points"]) >= 4
    assert "".join(c["text"] for c in text["characters"]) == text["transcription"]
    assert labels["seal"]["shape"] in ("round", "triangle")


def test_bad_settings_say_what_is_wrong():
    with pytest.raises(ValueError, match="strength of blur: 1.5"):
        dataset.DataSet(blur=1.5)
    with pytest.raises(ValueError, match="unknown seal kind 'hexagon'"):
        dataset.DataSet(kinds=["hexagon"])
    assert "blur" in dataset.effects() and "invoice" in dataset.kinds()


def test_save_writes_the_image_and_its_labels(tmp_path):
    dataset.DataSet(seed=1, plain=True).save(0, str(tmp_path))
    labels = json.loads((tmp_path / "labels" / "000001.json").read_text("utf-8"))
    assert (tmp_path / "images" / "000001.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert labels["aging"]["rotation"] == 0
