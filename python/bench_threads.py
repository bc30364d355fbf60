"""The package's figures on threads, measured in one run with the library a
Release build made:

    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release -j
    KELVARION_LIBRARY=build-release/libkelvarion.so python3 python/bench_threads.py

1. 1,000 company seals (each its own name and code) to PNG bytes: on one
   Python thread, on a pool of 8, and through the C interface on 8 threads
   (build-release/kelvarion_bench's BM_CompanySealsToPngThreads), the three
   interleaved, the median of five runs each.
2. Seals per second on one thread and on a pool of 8, alone and next to a
   Python thread that only counts.
3. The peak memory of 20,000 RGBA renders (and their PNGs) on a pool of 8,
   in a process of its own.
"""

import argparse
import concurrent.futures
import json
import os
import resource
import statistics
import subprocess
import sys
import threading
import time
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "src"))

import kelvarion  # noqa: E402

COUNT = 1000
NAMES = ["北京星河云图科技有限公司", "上海云帆国际贸易有限公司", "广州南海食品加工有限公司", "深圳鹏程电子科技有限公司"]


def one(i):
    seal = kelvarion.Seal.company(NAMES[i % len(NAMES)], "%013d" % (1101080000000 + i))
    return kelvarion.render_file(seal)


def python_seconds(threads, count=COUNT):
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        sizes = [len(png) for png in pool.map(one, range(count))]
    elapsed = time.perf_counter() - start
    assert len(sizes) == count and min(sizes) > 1000
    return elapsed


def c_seconds(bench):
    run = subprocess.run([bench, "--benchmark_filter=BM_CompanySealsToPngThreads/.*threads:8$",
                          "--benchmark_format=json", "--benchmark_min_time=1"],
                         capture_output=True, text=True, check=True)
    results = json.loads(run.stdout)["benchmarks"]
    return COUNT / results[0]["items_per_second"]


def rate_next_to_a_busy_thread(threads, busy, seconds=3.0):
    """Seals per second rendered by `threads` threads for `seconds`, with
    (busy) or without a Python thread counting all the while."""
    done = threading.Event()

    def count():
        n = 0
        while not done.is_set():
            n += 1

    counter = threading.Thread(target=count)
    if busy:
        counter.start()
    made = [0] * threads

    def worker(k):
        i = k
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            one(i)
            i += threads
            made[k] += 1

    workers = [threading.Thread(target=worker, args=(k,)) for k in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    done.set()
    if busy:
        counter.join()
    return sum(made) / seconds


MEMORY = """
import concurrent.futures, resource, sys
sys.path.insert(0, sys.argv[1])
import kelvarion
seal = kelvarion.Seal.company("北京星河科技有限公司", "1101080123456")
def one(i):
    return len(kelvarion.render(seal, "rgba").to_png())
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    for chunk in range(10):
        list(pool.map(one, range(2000)))
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""


def main():
    # The names are those of the C benchmark, 12 characters on a 240-degree
    # arc, which the layout check finds crowded: said once, not timed.
    warnings.simplefilter("ignore", kelvarion.LayoutWarning)
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build-release", "kelvarion_bench"),
                        help="the Google Benchmark program whose C figure the Python ones are set against")
    parser.add_argument("--repetitions", type=int, default=5)
    arguments = parser.parse_args()
    print("library: %s" % kelvarion._native.library().path)
    one(0)  # the library and the fonts loaded

    alone, pool, native = [], [], []
    for _ in range(arguments.repetitions):
        alone.append(python_seconds(1))
        pool.append(python_seconds(8))
        if os.path.exists(arguments.bench):
            native.append(c_seconds(arguments.bench))
    print("%d company seals to PNG bytes (median of %d):" % (COUNT, arguments.repetitions))
    print("  Python, 1 thread:   %.3f s" % statistics.median(alone))
    print("  Python, 8 threads:  %.3f s  (%.1f x one thread)" % (statistics.median(pool),
                                                               statistics.median(alone) / statistics.median(pool)))
    if native:
        print("  C, 8 threads:       %.3f s  (Python takes %.2f x as long)" % (
            statistics.median(native), statistics.median(pool) / statistics.median(native)))

    for threads in (1, 8):
        quiet = rate_next_to_a_busy_thread(threads, busy=False)
        busy = rate_next_to_a_busy_thread(threads, busy=True)
        print("%d rendering thread%s: %.0f seals/s alone, %.0f next to a CPU-bound Python thread (%.0f %%)"
              % (threads, "" if threads == 1 else "s", quiet, busy, 100 * busy / quiet))

    run = subprocess.run([sys.executable, "-c", MEMORY, os.path.join(HERE, "src")], capture_output=True, text=True,
                         check=True)
    print("20,000 RGBA renders and their PNGs on 8 threads: peak RSS %.0f MB" % float(run.stdout))


if __name__ == "__main__":
    main()
