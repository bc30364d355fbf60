"""The wheel: the package and the library in one file that pip installs
into a fresh virtual environment with no network, no setuptools and no
installed library, and that imports with no environment variable."""

import base64
import csv
import hashlib
import io
import os
import re
import subprocess
import sys
import time
import zipfile

import pytest

import kelvarion
from conftest import HERE

MAKE_WHEEL = os.path.join(HERE, "..", "make_wheel.py")


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    out = tmp_path_factory.mktemp("wheel")
    library = kelvarion._native.library().path
    # The stamping module lies beside the library, in a build and in a wheel.
    module = os.path.join(os.path.dirname(library), "kelvarion-document.so")
    run = subprocess.run([sys.executable, MAKE_WHEEL, "--library", library, "--module", module, "--out", str(out)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.strip()


def test_the_wheel_holds_the_package_and_the_library(wheel):
    assert re.fullmatch(r"kelvarion-%s-py3-none-linux_\w+\.whl" % re.escape(kelvarion.__version__),
                        os.path.basename(wheel))
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        info = "kelvarion-%s.dist-info/" % kelvarion.__version__
        assert {"kelvarion/__init__.py", "kelvarion/py.typed", "kelvarion/libkelvarion.so.0",
                "kelvarion/kelvarion-document.so",
                info + "METADATA", info + "WHEEL", info + "RECORD"} <= names
        assert "Root-Is-Purelib: false" in archive.read(info + "WHEEL").decode()
        assert archive.read("kelvarion/libkelvarion.so.0")[:4] == b"\x7fELF"
        # RECORD lists every other file with its hash and size.
        rows = list(csv.reader(io.StringIO(archive.read(info + "RECORD").decode())))
        assert {row[0] for row in rows} == names
        for name, digest, size in rows:
            if name == info + "RECORD":
                continue
            data = archive.read(name)
            expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert (digest, int(size)) == ("sha256=" + expected, len(data)), name


def test_pip_installs_it_offline_into_a_fresh_venv_and_it_imports(wheel, tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    # Nothing of setuptools is needed.
    subprocess.run([python, "-m", "pip", "uninstall", "--quiet", "--yes", "setuptools"], check=True)
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("KELVARION_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    check = ("import kelvarion, sys; library = kelvarion._native.library().path; "
             "assert library.startswith(sys.prefix), library; "
             "png = kelvarion.render_file(kelvarion.Seal.company('北京星河科技有限公司', '1')); "
             "print(len(kelvarion.stamp(png, kelvarion.Seal.company('北京', '1'))))")
    start = time.perf_counter()
    install = subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", "--no-deps",
                              "--disable-pip-version-check", wheel], capture_output=True, text=True,
                             env=environment)
    run = subprocess.run([python, "-c", check], capture_output=True, text=True, env=environment, cwd=tmp_path)
    elapsed = time.perf_counter() - start
    assert install.returncode == 0, install.stderr
    assert run.returncode == 0, run.stderr
    assert int(run.stdout) > 1000
    print("installed and imported in %.2f s" % elapsed)
    assert elapsed < 5


def test_the_version_is_the_librarys():
    cmake = os.path.join(HERE, "..", "..", "CMakeLists.txt")
    with open(cmake, encoding="utf-8") as file:
        assert re.search(r"project\(kelvarion VERSION ([0-9.]+)", file.read()).group(1) == kelvarion.__version__
