"""The tests use the package from this tree and the library the build made
(KELVARION_LIBRARY, set by scripts/test.sh), unless an installed one is
asked for."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
if os.environ.get("KELVARION_TEST_INSTALLED") != "1":
    sys.path.insert(0, os.path.join(HERE, "..", "src"))
