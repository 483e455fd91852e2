#!/usr/bin/python3
"""All-pairs closeness and single-path betweenness, side by side with graph-tool.

One command, from the source folder:

    bench/centrality_vs_peers.py [--build build] [--threads 1,8] [--models piedmont,sf,peninsula,grid100]
                                 [--measures closeness,betweenness] [--rounds 5] [--no-check]

It first builds bench_peers in the build folder (configuring the folder as scripts/build does when it is
not configured yet; the models are read through the .3dm bridge, which scripts/setup installs).

For each model (a model of ../shared/data, or gridN: an N x N street grid with a few one-way streets),
bench_peers --serve loads it once and hands over its directed graph: every active node, every permitted
direction with its cost. graph-tool gets the same weighted directed graph; every active node is counted,
so both run one search per node. Then, for each measure, `rounds` times and for each thread count in
turn, our measure runs once and graph-tool's once, so that both meet the same load; the table shows the
median wall time of each and the ratio graph-tool / ours (above 1: ours is faster). Closeness is the
mini-sum "to go" (graph-tool: closeness with norm=False, the inverse sum); betweenness counts every
ordered pair (graph-tool: betweenness with norm=False). Unless --no-check, the values are compared
first: the summed distances and pass counts with graph-tool's and, for betweenness, with igraph's, and
ours on the fewest threads with ours on the most, bit for bit. The grids run closeness alone unless
--measures names betweenness.

graph-tool (python3-graph-tool, C++ with OpenMP) and igraph (python3-igraph) are benchmark-only
dependencies: the script installs the Debian packages with apt-get when they are missing (as root, or
through sudo). They are never linked into the program. The machine's load (uptime) is printed with the
table: on a busy machine the times, and the 8-thread ones most, say little; the ratios, measured
side by side, say more. A second table gives the processor time of the one-thread runs (all threads of
the process; with one thread, the wall time that a quiet machine would show, less the waits for a core).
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


def ensure_package(module, package):
    """Imports `module`, installing the Debian package `package` first when it is missing."""
    try:
        return __import__(module)
    except ImportError:
        pass
    if sys.executable != DEBIAN_PYTHON and os.path.exists(DEBIAN_PYTHON):
        # Debian's packages live in the system interpreter's path.
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    command = ["apt-get", "install", "-y", "-q", package]
    if os.geteuid() != 0:
        if not shutil.which("sudo"):
            sys.exit(f"{package} is missing; install it with: sudo apt-get install {package}")
        command = ["sudo"] + command
    print(f"installing {package} ...", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    return __import__(module)


class Ours:
    """bench_peers --serve: one model loaded, measures run on request."""

    def __init__(self, program, source):
        self.process = subprocess.Popen([program, "--serve", source], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        self.header = self._answer()

    def _answer(self):
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("bench_peers ended unexpectedly")
            line = line.strip()
            if line == "ok":
                return lines
            if line.startswith("error"):
                raise RuntimeError(line)
            lines.append(line)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        return self._answer()

    def run(self, measure, threads, values=None):
        """Wall time and processor time in seconds; `values` (a path) receives one line per active node."""
        answer = self.ask(f"{measure} {threads}" + (f" {values}" if values else ""))
        wall, cpu = answer[-1].split()[:2]
        return float(wall), float(cpu)

    def close(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.close()
        self.process.wait()


def read_graph(path):
    with open(path) as f:
        n = int(f.readline())
        arcs, weights = [], []
        for line in f:
            a, b, w = line.split()
            arcs.append((int(a), int(b)))
            weights.append(float(w))
    return n, arcs, weights


def first_column(path):
    with open(path) as f:
        return [float(line.split()[0]) for line in f]


def worst_difference(ours, theirs):
    worst = 0.0
    for a, b in zip(ours, theirs):
        if b != b or b in (float("inf"), float("-inf")):  # no value on their side
            continue
        worst = max(worst, abs(a - b) / max(1.0, abs(b)))
    return worst


def build_program(build):
    """Builds bench_peers in `build` (configuring the folder first when needed); returns its path."""
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    how = (f"build it with: cmake -S {source} -B {build} -DCMAKE_BUILD_TYPE=RelWithDebInfo && "
           f"cmake --build {build} --target bench_peers")
    if not shutil.which("cmake"):
        sys.exit(f"cmake is missing (scripts/setup installs it); then {how}")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        print(f"configuring {build} ...", flush=True)
        configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        configure += os.environ.get("ORLAQUIN_CMAKE_ARGS", "").split()
        if subprocess.run(configure, stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit(f"configuring {build} failed; {how}")
    print("building bench_peers ...", flush=True)
    jobs = os.environ.get("BUILD_JOBS", "3")
    if subprocess.run(["cmake", "--build", build, "--target", "bench_peers", "-j", jobs],
                      stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit(f"building bench_peers failed; {how}")
    return os.path.join(build, "bench", "bench_peers")


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--threads", default="1,8", help="thread counts (default: 1,8)")
    parser.add_argument("--models", default="piedmont,sf,peninsula,grid100",
                        help="models of the data folder and gridN grids (default: piedmont,sf,peninsula,grid100)")
    parser.add_argument("--measures", default=None,
                        help="default: closeness,betweenness on the models, closeness on the grids")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each, the median is shown (default: 5)")
    parser.add_argument("--no-check", action="store_true", help="skip the comparison of the values")
    parser.add_argument("--no-build", action="store_true", help="use the bench_peers already built")
    args = parser.parse_args()
    threads = [int(t) for t in args.threads.split(",")]
    ensure_package("graph_tool", "python3-graph-tool")
    igraph = None if args.no_check else ensure_package("igraph", "python3-igraph")
    program = os.path.join(args.build, "bench", "bench_peers")
    if not args.no_build:
        program = build_program(args.build)
    if not os.path.exists(program):
        sys.exit(f"{program} not found: cmake --build {args.build} --target bench_peers")
    import graph_tool.all as gt

    print(f"load before: {load()}   (uptime: {subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip()})")
    print(f"graph-tool {gt.__version__.split()[0]}, {args.rounds} rounds, median wall time in seconds; "
          f"ratio = graph-tool / ours")
    rows, checks = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for model in args.models.split(","):
            source = f"grid:{model[4:]}" if model.startswith("grid") else model + ".3dm"
            name = f"{int(model[4:]) ** 2 // 1000}k grid" if model.startswith("grid") else model
            measures = (args.measures or ("closeness" if model.startswith("grid")
                                          else "closeness,betweenness")).split(",")
            try:
                ours = Ours(program, source)
            except RuntimeError as e:
                print(f"{model}: {e} (the models are read from ../shared/data through the .3dm bridge, "
                      f"which scripts/setup installs)")
                continue
            graph_path = os.path.join(tmp, "graph")
            ours.ask(f"graph {graph_path}")
            n, arcs, weights = read_graph(graph_path)
            g = gt.Graph(directed=True)
            g.add_vertex(n)
            g.add_edge_list(arcs)
            w = g.new_edge_property("double", vals=weights)

            def theirs(measure):
                if measure == "closeness":
                    return gt.closeness(g, weight=w, norm=False)
                return gt.betweenness(g, weight=w, norm=False)[0]

            for measure in measures:
                if not args.no_check:
                    values = os.path.join(tmp, "values")
                    ours.run(measure, max(threads), values)
                    mine = first_column(values)
                    # The same bits for every thread count: the files hold each double's 17 digits.
                    other = os.path.join(tmp, "values_other")
                    ours.run(measure, min(threads), other)
                    with open(values) as a, open(other) as b:
                        same = "yes" if a.read() == b.read() else "NO"
                    gt.openmp_set_num_threads(max(threads))
                    result = theirs(measure).a
                    if measure == "closeness":
                        result = [1.0 / c if c > 0 else float("nan") for c in result]
                    check = [name, measure, f"{worst_difference(mine, result):.1e}"]
                    if measure == "betweenness":
                        ig = igraph.Graph(n=n, edges=arcs, directed=True)
                        ig.es["weight"] = weights
                        check.append(f"{worst_difference(mine, ig.betweenness(directed=True, weights='weight')):.1e}")
                    else:
                        check.append("")
                    check.append(same)
                    checks.append(check)
                times = {(who, t): [] for who in ("ours", "theirs", "ours cpu", "theirs cpu") for t in threads}
                for t in threads:  # warm up
                    ours.run(measure, t)
                    gt.openmp_set_num_threads(t)
                    theirs(measure)
                for _ in range(args.rounds):
                    for t in threads:
                        wall, cpu = ours.run(measure, t)
                        times[("ours", t)].append(wall)
                        times[("ours cpu", t)].append(cpu)
                        gt.openmp_set_num_threads(t)
                        start, start_cpu = time.perf_counter(), time.process_time()
                        theirs(measure)
                        times[("theirs", t)].append(time.perf_counter() - start)
                        times[("theirs cpu", t)].append(time.process_time() - start_cpu)
                medians = {k: statistics.median(v) for k, v in times.items()}
                rows.append((name, measure, medians))
                cells = "  ".join(f"{t}t ours {medians[('ours', t)]:.3f} s, graph-tool {medians[('theirs', t)]:.3f} s"
                                  for t in threads)
                print(f"  {name} {measure}: {cells}", flush=True)
            ours.close()

    header = ["graph", "measure"]
    for t in threads:
        label = f"{t} thread" + ("s" if t > 1 else "")
        header += [f"project {label}", f"graph-tool {label}", f"ratio {t}t"]
    print()
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name, measure, m in rows:
        cells = [name, measure]
        for t in threads:
            cells += [f"{m[('ours', t)]:.3f} s", f"{m[('theirs', t)]:.3f} s",
                      f"{m[('theirs', t)] / m[('ours', t)]:.2f}"]
        print("| " + " | ".join(cells) + " |")
    if 1 in threads:
        print("\none thread, processor time (median):")
        print("| graph | measure | project | graph-tool | ratio |\n|---|---|---|---|---|")
        for name, measure, m in rows:
            print(f"| {name} | {measure} | {m[('ours cpu', 1)]:.3f} s | {m[('theirs cpu', 1)]:.3f} s | "
                  f"{m[('theirs cpu', 1)] / m[('ours cpu', 1)]:.2f} |")
    print(f"\nload after: {load()} (1, 5, 15 minutes; {os.cpu_count()} cores)")
    if checks:
        print("\nlargest relative difference of the values (summed distances, pass counts), and whether ours "
              f"are the same bits on {min(threads)} and {max(threads)} threads:")
        print("| graph | measure | vs graph-tool | vs igraph | same bits |\n|---|---|---|---|---|")
        for c in checks:
            print("| " + " | ".join(c) + " |")


if __name__ == "__main__":
    main()
