"""Contexts, emblems, threads and memory."""

import concurrent.futures
import ctypes
import gc
import pickle
import subprocess
import sys
import threading
import textwrap

import pytest

import kelvarion
from conftest import CODE, HERE, NAME
from kelvarion import Seal


def square_emblem(side=40, ink=b"\x00\x00\x00\xff"):
    rgba = bytearray(side * side * 4)  # transparent paper
    for y in range(side // 4, 3 * side // 4):
        for x in range(side // 4, 3 * side // 4):
            rgba[(y * side + x) * 4:(y * side + x) * 4 + 4] = ink
    return kelvarion.Emblem(side, side, bytes(rgba))


def test_a_closed_context_refuses_every_call(company, tmp_path):
    with kelvarion.Context() as context:
        assert context.render(company).width == 496 and not context.closed
    assert context.closed
    store = kelvarion.Store(tmp_path / "seals.dat", context=context)
    image = kelvarion.render(company)
    calls = [lambda: context.render(company), lambda: context.render_file(company),
             lambda: context.render_document(company), lambda: store.save("a", company), store.list,
             lambda: image.encode("png", context), lambda: context.emblem_count,
             lambda: context.render(company.replace(emblem=square_emblem())), context.__enter__,
             lambda: context.check(company), lambda: context.fit(company), lambda: kelvarion.layout(company, context),
             lambda: kelvarion.fonts(context=context), lambda: kelvarion.font_families(context),
             lambda: kelvarion.stamp(kelvarion.render_file(company), company, context=context),
             lambda: context.render(kelvarion.Signature(9, 9, []))]
    for call in calls:
        with pytest.raises(ValueError, match="the context is closed"):
            call()
    context.close()  # again: nothing


def test_picture_emblems_are_drawn_and_kept_once_per_context(company):
    square = square_emblem()
    seal = company.replace(emblem=square)
    image = kelvarion.render(seal)
    centre = image.pixels[248 * 496 + 248]
    corner = image.pixels[(248 - 70) * 496 + 248 - 70]  # inside the square, on paper
    assert centre == 255 and corner == 0
    with kelvarion.Context() as other:
        assert other.render(seal).pixels == image.pixels
        other.render(seal)
        assert other.emblem_count == 1
    with pytest.raises(ValueError):
        kelvarion.Emblem(2, 2, b"short")
    # Pickled (to a process pool), a seal takes its emblem's pixels along.
    again = pickle.loads(pickle.dumps(seal))
    assert again == seal.replace(emblem=again.emblem) and kelvarion.render(again).pixels == image.pixels


def test_an_emblem_is_freed_with_its_object_or_at_release(company):
    with kelvarion.Context() as context:
        for _ in range(50):
            context.render(company.replace(emblem=square_emblem()))
        gc.collect()
        assert context.emblem_count == 0
        kept = square_emblem(ink=b"\x10\x10\x10\xff")
        drawn = context.render(company.replace(emblem=kept))
        assert context.emblem_count == 1
        kept.release()
        assert context.emblem_count == 0
        # Drawn again, it is registered again.
        assert context.render(company.replace(emblem=kept)).pixels == drawn.pixels
        assert context.emblem_count == 1


def test_an_emblem_collected_on_another_thread_leaves_the_context(company):
    context = kelvarion.Context()
    emblems = [square_emblem() for _ in range(3)]
    for i in range(3):
        context.render(company.replace(emblem=emblems[i]))
    assert context.emblem_count == 3
    # Collected while the context is busy on this thread: gone by its next call.
    with context._lock:
        worker = threading.Thread(target=emblems.pop, args=(0,))
        worker.start()
        worker.join()
    assert context.emblem_count == 3
    context.render(company)
    assert context.emblem_count == 2
    # Collected while it is idle: gone at once.
    worker = threading.Thread(target=emblems.clear)
    worker.start()
    worker.join()
    assert context.emblem_count == 0
    context.close()


def test_threads_render_at_once_as_alone():
    names = ["北京星河科技有限公司", "上海云帆贸易有限公司", "广州南海食品有限公司", "深圳鹏程电子有限公司",
             "杭州西湖茶叶有限公司", "成都蜀锦丝绸有限公司", "武汉长江航运有限公司", "南京金陵建筑有限公司"]
    seals = [Seal.company(name, CODE) for name in names]
    alone = [kelvarion.render_file(seal) for seal in seals]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda i: kelvarion.render_file(seals[i % 8]), range(64)))
    assert all(result == alone[i % 8] for i, result in enumerate(results))


def test_one_context_on_several_threads_is_used_by_one_at_a_time(company):
    with kelvarion.Context() as context:
        expected = context.render_file(company)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            assert set(pool.map(lambda _: context.render_file(company), range(16))) == {expected}


class _CountedCalls:
    """The library's GIL-releasing handle, counting the calls made through it."""

    def __init__(self, work):
        self._work, self.calls = work, []

    def __getattr__(self, name):
        function = getattr(self._work, name)

        def counted(*arguments):
            self.calls.append(name)
            return function(*arguments)

        return counted


@pytest.mark.parametrize("render, calls", [
    (lambda seal: kelvarion.render(seal), 1),
    (lambda seal: kelvarion.render(seal, "rgba"), 1),
    (kelvarion.render_file, 1),
    (lambda seal: kelvarion.render(seal).to_png(), 2),
], ids=["ink", "rgba", "png", "image then png"])
def test_a_seal_is_drawn_and_checked_in_one_call(monkeypatch, render, calls):
    # Each call that releases the GIL must take it back, and next to a busy
    # Python thread that costs up to a switch interval: one a seal.
    kelvarion.render(Seal.company(NAME, CODE))  # the context and the faces known
    library = kelvarion._native.library()
    counted = _CountedCalls(library.work)
    monkeypatch.setattr(library, "work", counted)
    for i in range(3):
        render(Seal.company(NAME, "%013d" % i))  # a new seal each time: checked too
    assert len(counted.calls) == 3 * calls, counted.calls


def test_rendering_lets_other_python_threads_run(company):
    # While one thread renders, another counts: with the GIL held for the
    # whole foreign call the counter would stall.
    seal = company.replace(dpi=1200)
    counted = []
    done = threading.Event()

    def count():
        n = 0
        while not done.is_set():
            n += 1
        counted.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        kelvarion.render_file(seal)
    finally:
        done.set()
        counter.join()
    assert counted[0] > 1000


@pytest.mark.filterwarnings("ignore::kelvarion.LayoutWarning")  # small seals crowd their names
def test_images_of_every_size_make_no_new_types(company):
    # ctypes keeps every array type it makes: one per image size would grow
    # without end in a process drawing seals of many sizes.
    def array_types():
        gc.collect()
        return [o for o in gc.get_objects() if isinstance(o, type) and issubclass(o, ctypes.Array)]

    kelvarion.render(company)
    kelvarion.stamp(kelvarion.render_file(company), kelvarion.Signature(10, 10, [(0, 0, 9, 9, 1)]))
    before = array_types()
    for width in range(30, 60):
        image = kelvarion.render(company.replace(width=width, height=width))
        kelvarion.Image.frombuffer(image.pixels, image.width, image.height)
        segments = [(0, k, 9, k, 1) for k in range(width)]
        kelvarion.stamp(kelvarion.render_file(company), kelvarion.Signature(10, 60, segments))
    made = [kind for kind in array_types() if not any(kind is known for known in before)]
    assert made == []


def test_memory_stays_flat_over_twenty_thousand_renders():
    # In a process of its own, so that nothing else moves its memory: RGBA
    # images and their PNGs on 8 threads, in chunks, so that the pool's own
    # futures do not pile up.
    program = textwrap.dedent("""
        import concurrent.futures, sys
        sys.path[:0] = sys.argv[1:]
        import kelvarion
        from conftest import rss_mb
        seal = kelvarion.Seal.company("北京星河科技有限公司", "1101080123456")
        def one(i):
            return len(kelvarion.render(seal, "rgba").to_png())
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            samples = []
            for chunk in range(12):
                list(pool.map(one, range(2000)))
                samples.append(rss_mb())
        print(" ".join("%.1f" % s for s in samples))
    """)
    paths = [HERE] + [p for p in sys.path if p.endswith("src")][:1]
    run = subprocess.run([sys.executable, "-c", program] + paths, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    samples = [float(s) for s in run.stdout.split()]
    # After 4,000 renders of warm-up (every thread's context, the fonts),
    # 20,000 more leave the memory within a few MB.
    assert max(samples[2:]) - samples[1] < 6, samples
    assert max(samples) < 150, samples
