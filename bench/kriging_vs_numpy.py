#!/usr/bin/python3
"""The kriging contour's estimates, side by side with numpy.

One command, from the source folder:

    bench/kriging_vs_numpy.py [--build build] [--cases peninsula,random10k] [--rounds 3] [--no-build]

For each case of bench_kriging (peninsula: the nodes of peninsula.3dm on the value grid over their
extent; random10k: 10,000 random samples on a grid of 21 x 21 points), `bench_kriging --dump` runs the
ordinary kriging as the contour job does (one thread per core) and writes the samples, the grid points
and its estimates with its wall time. numpy then does the same computation: the covariance matrix
exp(-3 h / (10 R)) with the unbiasedness row, the same diagonal stabilisation, one LAPACK solve
(numpy.linalg.solve, partial pivoting, with the grid points' right-hand sides all at once) and the
weighted sums. Both run `rounds` times, in turn, so that both meet the same load; the table shows the
median wall time of each, the ratio numpy / ours (above 1: ours is faster) and the largest difference
between the estimates (ours eliminate without pivoting, as the point-by-point solve does).

numpy (python3-numpy) and OpenBLAS (libopenblas0-pthread, which numpy then uses on every core) are
benchmark-only dependencies: the script installs the Debian packages with apt-get when they are missing
(as root, or through sudo). The machine's load is printed with the table.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEBIAN_PYTHON = "/usr/bin/python3"
RANGE = 5000.0


def install(package):
    command = ["apt-get", "install", "-y", "-q", package]
    if os.geteuid() != 0:
        if not shutil.which("sudo"):
            sys.exit(f"{package} is missing; install it with: sudo apt-get install {package}")
        command = ["sudo"] + command
    print(f"installing {package} ...", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)


def ensure_numpy():
    if subprocess.run(["dpkg", "-s", "libopenblas0-pthread"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        install("libopenblas0-pthread")
    try:
        import numpy
        return numpy
    except ImportError:
        pass
    if sys.executable != DEBIAN_PYTHON and os.path.exists(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)  # Debian's packages live there
    install("python3-numpy")
    import numpy
    return numpy


def build_program(build):
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        configure += os.environ.get("ORLAQUIN_CMAKE_ARGS", "").split()
        if subprocess.run(configure, stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit(f"configuring {build} failed")
    print("building bench_kriging ...", flush=True)
    jobs = os.environ.get("BUILD_JOBS", "3")
    if subprocess.run(["cmake", "--build", build, "--target", "bench_kriging", "-j", jobs],
                      stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("building bench_kriging failed")
    return os.path.join(build, "bench", "bench_kriging")


def ours(program, case, path):
    """Runs our kriging of the case; returns (wall s, samples xz, values, points xz, estimates)."""
    subprocess.run([program, "--dump", case, path], check=True, stdout=subprocess.DEVNULL)
    np = sys.modules["numpy"]
    with open(path) as f:
        n, m, wall = f.readline().split()
        rows = np.loadtxt(f)
    n, m = int(n), int(m)
    return float(wall), rows[:n, :2], rows[:n, 2], rows[n:n + m, :2], rows[n:n + m, 2]


def numpy_kriging(np, xs, vs, points):
    """Ordinary kriging of every point as ours computes it, with one LAPACK solve."""
    start = time.perf_counter()
    n = len(xs)
    a = np.empty((n + 1, n + 1))
    d = np.sqrt(((xs[:, None, :] - xs[None, :, :]) ** 2).sum(axis=2))
    a[:n, :n] = np.exp(-3.0 * d / (10.0 * RANGE))
    a[n, :n] = a[:n, n] = 1.0
    a[n, n] = 0.0
    diagonal = np.diag(a).copy()
    eps = min(diagonal.sum() / (1000.0 * (n + 1)), 1e-4)
    diagonal[diagonal != 0.0] += eps
    np.fill_diagonal(a, diagonal)
    b = np.empty((n + 1, len(points)))
    h = np.sqrt(((xs[:, None, :] - points[None, :, :]) ** 2).sum(axis=2))
    b[:n] = np.exp(-3.0 * h / (10.0 * RANGE))
    b[n] = 1.0
    w = np.linalg.solve(a, b)
    estimates = vs @ w[:n]
    return time.perf_counter() - start, estimates


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--cases", default="peninsula,random10k", help="default: peninsula,random10k")
    parser.add_argument("--rounds", type=int, default=3, help="runs of each, the median is shown (default: 3)")
    parser.add_argument("--no-build", action="store_true", help="use the bench_kriging already built")
    args = parser.parse_args()
    np = ensure_numpy()
    program = os.path.join(args.build, "bench", "bench_kriging")
    if not args.no_build:
        program = build_program(args.build)
    if not os.path.exists(program):
        sys.exit(f"{program} not found: cmake --build {args.build} --target bench_kriging")
    print(f"load before: {load()}; numpy {np.__version__}")
    print(f"{'case':<12}{'samples':>9}{'points':>8}{'ours s':>10}{'numpy s':>10}{'numpy/ours':>12}{'max diff':>12}")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "kriging.txt")
        for case in args.cases.split(","):
            mine, theirs, diff, size = [], [], 0.0, (0, 0)
            for _ in range(args.rounds):
                wall, xs, vs, points, estimates = ours(program, case, path)
                mine.append(wall)
                seconds, reference = numpy_kriging(np, xs, vs, points)
                theirs.append(seconds)
                diff = max(diff, float(np.abs(estimates - reference).max()))
                size = (len(xs), len(points))
            a, b = statistics.median(mine), statistics.median(theirs)
            print(f"{case:<12}{size[0]:>9}{size[1]:>8}{a:>10.3f}{b:>10.3f}{b / a:>12.2f}{diff:>12.2e}", flush=True)
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
