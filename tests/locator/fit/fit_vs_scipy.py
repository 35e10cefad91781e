#!/usr/bin/env python3
"""Cross-checks the locator's screen fit against scipy's Nelder-Mead.

Writes seeded sample sets (five screens, exact and noisy pointing, twelve seeds
each) with every double in its exact shortest form, fits them with
locator_fit_cli, and fits the same sets with scipy.optimize.minimize
(Nelder-Mead, the same start simplex, the adaptive coefficients, the same
trimmed cost and stopping rule).

The fit's first run (locator_fit_cli --start-simplex-only) and scipy's run
follow the same method from the same start, so they must end on the same
location and cost, up to rounding that now and then sends a trajectory
elsewhere. The whole fit searches on from there, so it must never end above
scipy's run.

With --bench, scipy also makes the whole search (the same closed-form start
and restarts), so that both sides of each time ratio do the same work.

  fit_vs_scipy.py --cli PATH           check; exit 0 pass, 1 fail, 77 no scipy
  fit_vs_scipy.py --cli PATH --bench   print time per fit and cost of both
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
import time

SKIP = 77

try:
    import numpy as np
    import scipy
    from scipy.optimize import minimize
except ImportError as error:  # pragma: no cover - depends on the machine
    print(f"skipped: {error}")
    sys.exit(SKIP)

GRID = [0.125, 0.375, 0.625, 0.875]
START = np.array([-150, 100, -100, 300, 0, 0, 0, 200, 0], dtype=float)


def rotation(axis, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    x, y, z = axis
    return np.array([
        [c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s],
        [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s],
        [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)],
    ])


def screen(width, height, bottom_centre, tilt=0.0, yaw=0.0, roll=0.0):
    turn = rotation((0, 1, 0), yaw) @ rotation((1, 0, 0), -tilt) @ rotation((0, 0, 1), roll)
    u = turn @ np.array([width, 0.0, 0.0])
    v = turn @ np.array([0.0, height, 0.0])
    o = np.array(bottom_centre, dtype=float) - u / 2
    return np.concatenate([o, u, v])


SCREENS = {
    "default400x250": screen(400, 250, (0, 50, -200)),
    "wide530x300": screen(530, 300, (0, 60, -250)),
    "tilted20": screen(400, 250, (0, 50, -200), tilt=20),
    "yawed25": screen(530, 300, (40, 60, -230), yaw=25),
    "steep60close": screen(340, 220, (0, 40, -200), tilt=60, roll=-8),
}
NOISE = {"exact": (0.0, 0.0, 0.0), "noisy": (1.0, 0.5, 0.5)}  # aim mm, direction deg, tip mm


def samples_for(truth, noise, seed):
    """Sixteen rays aimed at the grid targets from 20-100 mm in front, 10-45 deg off the normal."""
    rng = np.random.default_rng(seed)
    aim, direction_deg, tip_mm = noise
    o, u, v = truth[0:3], truth[3:6], truth[6:9]
    uh, vh = u / np.linalg.norm(u), v / np.linalg.norm(v)
    n = np.cross(u, v)
    n /= np.linalg.norm(n)
    rows = []
    for tx in GRID:
        for ty in GRID:
            p = o + tx * u + ty * v + aim * rng.normal() * uh + aim * rng.normal() * vh
            theta = math.radians(rng.uniform(10, 45))
            phi = rng.uniform(0, 2 * math.pi)
            d = -n * math.cos(theta) + math.sin(theta) * (math.cos(phi) * uh + math.sin(phi) * vh)
            tip = p - rng.uniform(20, 100) * d + tip_mm * rng.normal(size=3)
            d = d + math.radians(direction_deg) * rng.normal(size=3)
            d /= np.linalg.norm(d)
            rows.append(np.concatenate([tip, d, [tx, ty]]))
    return np.array(rows)


def regular_simplex(radius):
    s = np.zeros((10, 9))
    s[0, 0], s[1, 0] = radius, -radius
    for k in range(1, 9):
        m = k + 1
        s[: k + 1, :k] *= math.sqrt(1 - 1 / (m * m))
        s[: k + 1, k] = -radius / m
        s[k + 1, k] = radius
    return s


def start_simplex():
    return regular_simplex(50.0) + START


def simplex_from(point):
    """A fresh simplex for a further run: circumradius 1 mm, vertex 0 at the point."""
    s = regular_simplex(1.0)
    return s - s[0] + point


def residuals(p, tips, dirs, tx, ty):
    o, u, v = p[0:3], p[3:6], p[6:9]
    w = np.cross(np.cross(u, v), u)
    length = np.linalg.norm(w)
    vt = np.linalg.norm(v) * (w / length if length > 0 else w)
    m = np.empty((len(tips), 3, 3))
    m[:, :, 0] = dirs
    m[:, :, 1] = u
    m[:, :, 2] = vt
    rhs = (tips - o)[..., None]
    with np.errstate(all="ignore"):
        try:
            x = np.linalg.solve(m, rhs)[..., 0]
        except np.linalg.LinAlgError:
            x = np.full((len(tips), 3), np.nan)
            for i in range(len(tips)):
                try:
                    x[i] = np.linalg.solve(m[i], rhs[i])[:, 0]
                except np.linalg.LinAlgError:
                    pass
        r = (x[:, 1] - tx) ** 2 + (x[:, 2] - ty) ** 2
    r[np.isnan(r)] = np.inf
    return r


def trimmed_cost(p, tips, dirs, tx, ty):
    r = residuals(p, tips, dirs, tx, ty)
    r.sort()
    total = 0.0
    for value in r[: len(r) // 2 + 1]:
        total += value
    return total


def least_squares_location(rows, use):
    """The parallelogram whose points (tx, ty) lie nearest to the rays in `use`."""
    normal, right = np.zeros((9, 9)), np.zeros(9)
    for tip, d, tx, ty in zip(rows[use, 0:3], rows[use, 3:6], rows[use, 6], rows[use, 7]):
        p = np.eye(3) - np.outer(d, d) / d.dot(d)
        w = np.array([1.0, tx, ty])
        normal += np.kron(np.outer(w, w), p)
        right += np.kron(w, p @ tip)
    return np.linalg.solve(normal, right)


def trimmed_least_squares_start(rows):
    counted = len(rows) // 2 + 1
    use = np.arange(len(rows))
    x = least_squares_location(rows, use)
    for _ in range(10):
        smallest = np.sort(np.argsort(residuals(x, rows[:, 0:3], rows[:, 3:6], rows[:, 6], rows[:, 7]),
                                      kind="stable")[:counted])
        if np.array_equal(smallest, use):
            break
        use = smallest
        x = least_squares_location(rows, use)
    return x


def scipy_run(rows, simplex):
    tips, dirs, tx, ty = rows[:, 0:3], rows[:, 3:6], rows[:, 6], rows[:, 7]
    result = minimize(
        trimmed_cost, simplex[0], args=(tips, dirs, tx, ty), method="Nelder-Mead",
        options={"initial_simplex": simplex, "adaptive": True, "fatol": 1e-12,
                 "xatol": np.inf, "maxiter": 20000, "maxfev": 10**7})
    return result.x.copy(), result.fun, result.nit, result.nfev


def scipy_fit(rows, whole_search):
    """One run from the fixed start; with whole_search, the fit's search after it."""
    begin = time.perf_counter()
    x, fun, nit, nfev = scipy_run(rows, start_simplex())
    runs = 1
    if whole_search:
        tolerance = 1e-12
        agreed = False
        try:
            start = trimmed_least_squares_start(rows)
        except np.linalg.LinAlgError:
            start = None
        if start is not None and np.all(np.isfinite(start)):
            second = scipy_run(rows, simplex_from(start))
            runs += 1
            agreed = abs(second[1] - fun) <= tolerance
            if second[1] < fun - tolerance:
                x, fun = second[0], second[1]
        for _ in range(20 if not agreed else 0):
            again = scipy_run(rows, simplex_from(x))
            runs += 1
            if not again[1] < fun - tolerance:
                break
            x, fun = again[0], again[1]
    seconds = time.perf_counter() - begin
    # The same perpendicular turn of v as the fit makes at the end.
    u, v = x[3:6], x[6:9]
    w = np.cross(np.cross(u, v), u)
    x[6:9] = np.linalg.norm(v) * w / np.linalg.norm(w)
    return x, fun, nit, nfev, runs, seconds


def corner_error(truth, p):
    worst = 0.0
    for a in (0, 1):
        for b in (0, 1):
            t = truth[0:3] + a * truth[3:6] + b * truth[6:9]
            f = p[0:3] + a * p[3:6] + b * p[6:9]
            worst = max(worst, float(np.linalg.norm(t - f)))
    return worst


def run_cli(cli, path, repeat, first_run_only):
    command = [cli, "--time", "--repeat", str(repeat)]
    if first_run_only:
        command.append("--start-simplex-only")
    out = subprocess.run(command + [path], check=True, capture_output=True, text=True).stdout
    results = []
    for line in out.splitlines():
        f = line.split()
        results.append({"status": f[0], "passes": int(f[1]), "evaluations": int(f[2]),
                        "cost": float(f[3]), "x": np.array([float(t) for t in f[4:13]]),
                        "seconds": float(f[13]) * 1e-6})
    return results


def median_ratio(numerator, denominator):
    return float(np.median(np.asarray(numerator) / np.asarray(denominator)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--bench", action="store_true", help="print timing figures, assert nothing")
    args = parser.parse_args()

    trials = []
    for name, truth in SCREENS.items():
        for level, noise in NOISE.items():
            for seed in range(1, 13):
                trials.append((name, level, truth, samples_for(truth, noise, 1000 * seed + len(trials))))

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "samples.txt")
        with open(path, "w") as f:
            for name, level, _, rows in trials:
                f.write(f"# {name} {level}\n")
                for row in rows:
                    f.write(" ".join(repr(float(x)) for x in row) + "\n")
                f.write("\n")
        repeat = 5 if args.bench else 1
        ours = run_cli(args.cli, path, repeat, first_run_only=True)
        whole = run_cli(args.cli, path, repeat, first_run_only=False)
    if len(ours) != len(trials) or len(whole) != len(trials):
        print(f"FAIL: {len(ours)} and {len(whole)} results for {len(trials)} sample sets")
        return 1

    print(f"scipy {scipy.__version__}, numpy {np.__version__}")
    print("first run: ours against scipy's run from the same start; whole: our whole fit")
    print(f"{'screen':16} {'pointing':8} {'cost ours':>11} {'cost scipy':>11} {'cost whole':>11} {'|dx| mm':>9} "
          f"{'corner ours':>11} {'corner scipy':>12} {'corner whole':>12} {'passes':>6} {'nit':>5} "
          f"{'evals':>5} {'nfev':>5} {'ms ours':>8} {'ms whole':>8} {'ms scipy':>8}")
    diverged = 0
    worse = []
    below_truth = below_truth_whole = noisy = 0
    same_counts = 0
    lower_whole = 0
    for (name, level, truth, rows), mine, full in zip(trials, ours, whole):
        x, fun, nit, nfev, _, seconds = scipy_fit(rows, whole_search=False)
        dx = float(np.max(np.abs(x - mine["x"])))
        dcost = abs(fun - mine["cost"])
        if dcost > 1e-9 + 1e-6 * fun or dx > 1e-3:
            diverged += 1
        if not mine["cost"] <= 1.1 * fun + 1e-9:
            worse.append((name, level, "first run", mine["cost"], fun))
        if not full["cost"] <= fun + 1e-12:
            worse.append((name, level, "whole fit", full["cost"], fun))
        if full["status"] != "ok":
            worse.append((name, level, full["status"], fun))
        lower_whole += full["cost"] < fun - 1e-12
        same_counts += nit == mine["passes"] + 1 and nfev == mine["evaluations"]
        if level == "noisy":
            noisy += 1
            truth_cost = trimmed_cost(truth, rows[:, 0:3], rows[:, 3:6], rows[:, 6], rows[:, 7])
            below_truth += mine["cost"] <= truth_cost
            below_truth_whole += full["cost"] <= truth_cost
        mine["scipy_seconds"] = seconds
        mine["scipy_cost"] = fun
        print(f"{name:16} {level:8} {mine['cost']:11.4e} {fun:11.4e} {full['cost']:11.4e} {dx:9.2e} "
              f"{corner_error(truth, mine['x']):11.4f} {corner_error(truth, x):12.4f} "
              f"{corner_error(truth, full['x']):12.4f} {mine['passes']:6d} {nit:5d} {mine['evaluations']:5d} "
              f"{nfev:5d} {mine['seconds'] * 1e3:8.3f} {full['seconds'] * 1e3:8.3f} {seconds * 1e3:8.1f}")

    ours_ms = np.array([m["seconds"] for m in ours]) * 1e3
    whole_ms = np.array([m["seconds"] for m in whole]) * 1e3
    scipy_ms = np.array([m["scipy_seconds"] for m in ours]) * 1e3
    ours_cost = np.array([m["cost"] for m in ours])
    scipy_cost = np.array([m["scipy_cost"] for m in ours])
    print()
    print(f"trials {len(trials)}; first run: same passes (nit - 1) and evaluations in {same_counts}, "
          f"diverged by rounding in {diverged}; whole fit lower than scipy's run in {lower_whole}; "
          f"fit cost <= cost of the true screen in {below_truth} (first run) and {below_truth_whole} "
          f"(whole fit) of {noisy} noisy trials")
    print(f"one run, time per fit, median: ours {np.median(ours_ms):.3f} ms, scipy {np.median(scipy_ms):.1f} ms, "
          f"ratio scipy/ours {median_ratio(scipy_ms, ours_ms):.0f}; max ours {np.max(ours_ms):.3f} ms")
    print(f"whole fit, time per fit: median {np.median(whole_ms):.3f} ms, p90 {np.percentile(whole_ms, 90):.3f} ms, "
          f"max {np.max(whole_ms):.3f} ms; ratio scipy's one run / our whole fit {median_ratio(scipy_ms, whole_ms):.0f}")
    ratio = np.where(scipy_cost > 0, ours_cost / np.where(scipy_cost > 0, scipy_cost, 1), 1.0)
    print(f"final cost of the first run, median: ours {np.median(ours_cost):.4e}, scipy {np.median(scipy_cost):.4e}; "
          f"ours/scipy median {np.median(ratio):.6f}, max {np.max(ratio):.6f}")
    if args.bench:
        # Like with like: scipy makes the whole search too.
        searched = [scipy_fit(rows, whole_search=True) for _, _, _, rows in trials]
        search_ms = np.array([r[5] for r in searched]) * 1e3
        runs = np.array([r[4] for r in searched])
        agree = sum(abs(r[1] - m["cost"]) <= 1e-9 + 1e-6 * r[1] for r, m in zip(searched, whole))
        print(f"whole search in scipy: median {np.median(search_ms):.1f} ms, {np.mean(runs):.2f} runs per fit; "
              f"ratio scipy/ours {median_ratio(search_ms, whole_ms):.0f}; same final cost in {agree} of {len(trials)}")
        return 0

    failed = False
    if diverged > len(trials) // 20:
        print(f"FAIL: {diverged} trials diverged, more than one in twenty")
        failed = True
    if worse:
        print(f"FAIL: our fit is worse than scipy's or failed in {worse}")
        failed = True
    print("FAIL" if failed else "PASS")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
