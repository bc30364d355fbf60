"""Writes the self-contained wheel of the package: the Python sources and
the library they load, side by side in the package directory, so that
``pip install kelvarion-*.whl`` needs no network, no build tools and no
installed library. A wheel is a zip file with the package and a
``.dist-info`` directory (METADATA, WHEEL, RECORD); Python's zipfile writes
it, so nothing beyond the standard library is needed.

    python3 python/make_wheel.py --library build/libkelvarion.so --out out
"""

import argparse
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, "src", "kelvarion")
LIBRARY_NAME = "libkelvarion.so.0"  # what the package looks for beside itself


def version():
    with open(os.path.join(PACKAGE, "_version.py"), encoding="utf-8") as file:
        return re.search(r'__version__ = "([^"]+)"', file.read()).group(1)


def platform_tag():
    # linux-x86_64 -> linux_x86_64: the library is built for this machine.
    return re.sub(r"[-.]", "_", sysconfig.get_platform())


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def metadata(ver):
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    return ("Metadata-Version: 2.1\n"
            "Name: kelvarion\n"
            "Version: %s\n"
            "Summary: Official seals (stamps) for documents, drawn by the Kelvarion library it brings\n"
            "Requires-Python: >=3.9\n"
            "Provides-Extra: numpy\n"
            "Requires-Dist: numpy; extra == \"numpy\"\n"
            "Provides-Extra: pil\n"
            "Requires-Dist: Pillow; extra == \"pil\"\n"
            "Description-Content-Type: text/markdown\n"
            "\n%s" % (ver, readme))


def stripped(path, scratch):
    """A copy of the library without its debugging sections (a tenth of the
    size), or the library itself when strip is not there."""
    strip = shutil.which("strip")
    if strip is None:
        return path
    copy = os.path.join(scratch, os.path.basename(path))
    subprocess.run([strip, "--strip-debug", "-o", copy, path], check=True)
    return copy


def build(library, out, modules=()):
    ver = version()
    tag = "py3-none-" + platform_tag()
    wheel_name = "kelvarion-%s-%s.whl" % (ver, tag)
    dist_info = "kelvarion-%s.dist-info" % ver
    os.makedirs(out, exist_ok=True)
    files = []
    for name in sorted(os.listdir(PACKAGE)):
        if name.endswith(".py") or name == "py.typed":
            with open(os.path.join(PACKAGE, name), "rb") as file:
                files.append(("kelvarion/" + name, file.read(), 0o644))
    with tempfile.TemporaryDirectory() as scratch:
        for source, name in [(library, LIBRARY_NAME)] + [(m, os.path.basename(m)) for m in modules]:
            with open(stripped(os.path.realpath(source), scratch), "rb") as file:
                files.append(("kelvarion/" + name, file.read(), 0o755))
    files.append((dist_info + "/METADATA", metadata(ver).encode("utf-8"), 0o644))
    wheel = "Wheel-Version: 1.0\nGenerator: kelvarion make_wheel.py\nRoot-Is-Purelib: false\nTag: %s\n" % tag
    files.append((dist_info + "/WHEEL", wheel.encode(), 0o644))
    record = [record_line(name, data) for name, data, _ in files] + [dist_info + "/RECORD,,"]
    files.append((dist_info + "/RECORD", ("\n".join(record) + "\n").encode(), 0o644))

    # Written beside the destination and renamed over it: a reader never
    # sees half a wheel.
    path = os.path.join(out, wheel_name)
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in files:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    os.replace(partial, path)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", required=True, help="the built libkelvarion.so")
    parser.add_argument("--module", action="append", default=[],
                        help="a module the library loads from beside itself (may be repeated)")
    parser.add_argument("--out", default="out", help="the directory of the wheel (out)")
    arguments = parser.parse_args()
    print(build(arguments.library, arguments.out, arguments.module))


if __name__ == "__main__":
    sys.exit(main())
