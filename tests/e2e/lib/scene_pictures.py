"""What a screenshot of the demo's scene must show, for the demo's picture
tests on Linux and on Windows: a lit, textured scene, and shadows that move
with the light (lit floor carries the model's colour twice, shadowed floor
once)."""
from checks import fail


def check_scene(pixels, name):
    """Lit, textured: bright enough, many colours, floor and wall both shown."""
    step = 7
    samples = [pixels[i:i + 3] for i in range(0, len(pixels), 3 * step)]
    mean = sum(sum(p) for p in samples) / (3.0 * len(samples))
    colours = len(set(samples))
    print("%s: mean level %.1f, %d colours among %d samples" % (name, mean, colours, len(samples)))
    if mean < 40:
        fail("%s is (nearly) black: mean level %.1f" % (name, mean))
    if colours < 500:
        fail("%s shows too few colours (%d): not a textured scene" % (name, colours))
    black = sum(1 for p in samples if max(p) < 8)
    if black > len(samples) // 4:
        fail("%s: %d of %d samples are black" % (name, black, len(samples)))


def shadow_moves(a, b, width, height, floor_top):
    """Floor pixels (rows from floor_top down) that changed between two
    pictures, and those where one holds about twice the other's colour."""
    doubled = 0
    changed = 0
    for row in range(floor_top, height):
        base = row * width * 3
        for column in range(0, width, 2):
            i = base + column * 3
            pa, pb = a[i:i + 3], b[i:i + 3]
            if max(abs(pa[k] - pb[k]) for k in range(3)) < 25:
                continue
            changed += 1
            dark, bright = (pa, pb) if sum(pa) < sum(pb) else (pb, pa)
            # A lit pixel carries the colour twice (up to saturation at 255).
            if all(abs(min(2 * dark[k], 255) - bright[k]) <= 12 + bright[k] // 10 for k in range(3)):
                doubled += 1
    return changed, doubled
