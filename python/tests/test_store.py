"""Templates in a store file."""

import pytest

import kelvarion
from conftest import CODE, NAME
from kelvarion import Seal


def test_store_saves_finds_loads_lists_and_deletes(tmp_path):
    store = kelvarion.Store(tmp_path / "seals.dat")
    assert store.list() == [] and "公章" not in store and len(store) == 0
    company = Seal.company("𠮷野家餐饮有限公司", CODE, face="黑体", colour="#d01010")
    store.save("公章", company)
    store.save("发票章", Seal.contract(NAME, CODE))
    assert store.find("发票章") == 1 and "公章" in store and 3 not in store
    loaded = store.load("公章")
    assert loaded.name == "公章" and loaded.index == 0 and loaded.seal == company
    assert loaded.preview.size == (64, 64) and loaded.preview.pixels[32 * 64 + 32] > 100
    assert loaded.preview.colour == 0xD01010
    assert [t.name for t in store] == ["公章", "发票章"]
    store.delete("公章")
    assert [t.name for t in store.list()] == ["发票章"] and store.find("发票章") == 0
    with pytest.raises(kelvarion.TemplateNotFoundError, match="公章"):
        store.load("公章")
    with pytest.raises(kelvarion.BadArgumentError, match="name"):
        store.save("", company)
    store.rename("发票章", "发票专用章")
    assert [t.name for t in store] == ["发票专用章"]


def test_a_picture_emblem_is_stored_without_it(tmp_path):
    square = kelvarion.Emblem(2, 2, b"\x00\x00\x00\xff" * 4)
    store = kelvarion.Store(tmp_path / "seals.dat")
    store.save("logo", Seal.company(NAME, CODE, emblem=square))
    assert store.load("logo").seal.emblem is None


def test_a_bare_file_name_is_in_the_working_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    store = kelvarion.Store("seals.dat")
    store.save("公章", Seal.company(NAME, CODE))
    assert (tmp_path / "seals.dat").stat().st_size == 6132
    assert store.find("公章") == 0 and store.path == "seals.dat"


@pytest.mark.parametrize("content, why", [
    (b"%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n",
     "its 77 bytes are not a whole number of 6132-byte templates"),
    (b"%PDF-1.7\n" + b"x" * (6132 - 9), "its first 6132 bytes are not a template"),
])
def test_a_file_that_is_not_a_store_is_refused_and_left_alone(tmp_path, content, why):
    path = tmp_path / "important.pdf"
    path.write_bytes(content)
    store = kelvarion.Store(path)
    message = '"%s" is not a template store: %s' % (path, why)
    calls = [
        lambda: store.save("公章", Seal.company(NAME, CODE)),
        lambda: store.find("公章"),
        lambda: store.load("公章"),
        store.list,
        lambda: store.delete("公章"),
        lambda: store.rename("公章", "合同章"),
    ]
    for call in calls:
        with pytest.raises(kelvarion.StoreError) as raised:
            call()
        assert raised.value.message == message
        assert path.read_bytes() == content


def test_template_text_goes_there_and_back(company, tmp_path):
    text = company.to_text()
    assert len(text) == 2376 and text.isascii()
    assert Seal.from_text(text) == company
    # Line breaks and spaces, as mail and forms wrap it, are skipped.
    assert Seal.from_text("\n".join(text[i:i + 76] for i in range(0, len(text), 76)) + " \n") == company
    # A store holds the same values.
    store = kelvarion.Store(tmp_path / "seals.dat")
    store.save("公章", Seal.from_text(text))
    assert store.load("公章").seal.to_text() == text
    square = kelvarion.Emblem(2, 2, b"\x00\x00\x00\xff" * 4)
    assert Seal.from_text(company.replace(emblem=square).to_text()).emblem is None
    for bad, exception, message in [
        ("QUJD", kelvarion.BadArgumentError, "text: a template text is 2376 Base64 characters, not 4"),
        ("x" * 2376, kelvarion.BadArgumentError, "text: not a template text"),
        (b"QUJD", TypeError, "text: expected a str"),
        ("\ud800", ValueError, "text: the character U\\+D800"),
    ]:
        with pytest.raises(exception, match=message):
            Seal.from_text(bad)
    with pytest.raises(kelvarion.BadArgumentError, match="text1_weight: the template store keeps"):
        company.replace(text1_weight=400).to_text()


def test_an_image_as_base64_text_is_its_bmp_file(company):
    import base64

    image = kelvarion.render(company)
    text = image.to_base64()
    assert text.isascii() and "\n" not in text
    assert base64.b64decode(text) == image.to_bmp()


def test_backup_and_restore_the_whole_store(tmp_path):
    store = kelvarion.Store(tmp_path / "seals.dat")
    with pytest.raises(kelvarion.TemplateNotFoundError):
        store.backup(tmp_path / "backup.dat")
    assert not (tmp_path / "backup.dat").exists()
    store.save("公章", Seal.company(NAME, CODE))
    store.save("合同章", Seal.contract(NAME, CODE))
    store.backup(tmp_path / "backup.dat")
    store.delete("公章")
    store.restore(tmp_path / "backup.dat")
    assert [t.name for t in store] == ["公章", "合同章"]
    # What is not a store, or not a regular file, is refused; the store stays.
    (tmp_path / "notes.txt").write_bytes(b"not a store")
    before = (tmp_path / "seals.dat").read_bytes()
    for path in (tmp_path / "notes.txt", tmp_path, tmp_path / "missing.dat"):
        with pytest.raises(kelvarion.KelvarionError, match=str(path)):
            store.restore(path)
    with pytest.raises(kelvarion.KelvarionError, match="directory|regular"):
        store.backup(tmp_path)
    assert (tmp_path / "seals.dat").read_bytes() == before
    with pytest.raises(TypeError, match="path: expected a path"):
        store.backup(None)
