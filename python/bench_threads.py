"""Times 1000 company seals rendered to PNG bytes by a pool of 8 threads
(and by one thread, for comparison). Run with the library the build made:

    KELVARION_LIBRARY=build-release/libkelvarion.so python3 python/bench_threads.py
"""

import concurrent.futures
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "src"))

import kelvarion  # noqa: E402

COUNT = 1000
NAMES = ["北京星河云图科技有限公司", "上海云帆国际贸易有限公司", "广州南海食品加工有限公司", "深圳鹏程电子科技有限公司"]


def one(i):
    seal = kelvarion.Seal.company(NAMES[i % len(NAMES)], "%013d" % (1101080000000 + i))
    return kelvarion.render(seal).to_png()


def timed(threads):
    one(0)  # load the library and the fonts
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        sizes = [len(png) for png in pool.map(one, range(COUNT))]
    elapsed = time.perf_counter() - start
    assert len(sizes) == COUNT and min(sizes) > 1000
    return elapsed


if __name__ == "__main__":
    for threads in (1, 8):
        print("%d company seals to PNG with %d thread%s: %.3f s" % (COUNT, threads, "" if threads == 1 else "s",
                                                                   timed(threads)))
