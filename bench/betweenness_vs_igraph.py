#!/usr/bin/python3
"""Single-path betweenness of every ordered pair on the real models, side by side with igraph.

Runs bench_betweenness --dump (our measure with 1 and N threads, directional and not, every active
node counted), then igraph's weighted directed betweenness (one thread) on the same graph built from
the project's own edges and costs, and prints the times, the ratios and the largest difference of the
directional values.

    bench/betweenness_vs_igraph.py [BUILD_DIR] [THREADS]
"""
import os
import subprocess
import sys
import tempfile
import time

import igraph

MODELS = ["piedmont.3dm", "peninsula.3dm", "sf.3dm"]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    program = os.path.join(build, "bench", "bench_betweenness")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([program, "--dump", out, str(threads)], check=True)
        print(f"{'model':15} {'nodes':>6} {'arcs':>6} {'igraph 1t':>10} {'ours 1t':>9} {'ours %dt' % threads:>9} "
              f"{'1t ratio':>9} {'%dt ratio' % threads:>9} {'undir 1t':>9} {'undir %dt' % threads:>9} {'cpu %dt/1t' % threads:>10} {'max rel diff':>13}")
        for model in MODELS:
            base = os.path.join(out, model)
            if not os.path.exists(base + ".graph"):
                continue
            with open(base + ".graph") as f:
                n = int(f.readline())
                arcs, weights = [], []
                for line in f:
                    a, b, w = line.split()
                    arcs.append((int(a), int(b)))
                    weights.append(float(w))
            g = igraph.Graph(n=n, edges=arcs, directed=True)
            g.es["weight"] = weights
            start = time.perf_counter()
            theirs = g.betweenness(directed=True, weights="weight")
            igraph_time = time.perf_counter() - start
            times, cpu = {}, {}
            with open(base + ".times") as f:
                for line in f:
                    kind, t, s, c = line.split()
                    times[(kind, int(t))] = float(s)
                    cpu[(kind, int(t))] = float(c)
            with open(base + ".pass") as f:
                ours = [float(x) for x in f]
            worst = 0.0
            for a, b in zip(ours, theirs):
                worst = max(worst, abs(a - b) / max(1.0, abs(b)))
            d1, dn = times[("directional", 1)], times[("directional", threads)]
            u1, un = times[("undirectional", 1)], times[("undirectional", threads)]
            print(f"{model:15} {n:6d} {len(arcs):6d} {igraph_time:10.3f} {d1:9.3f} {dn:9.3f} "
                  f"{igraph_time / d1:9.2f} {igraph_time / dn:9.2f} {u1:9.3f} {un:9.3f} "
                  f"{cpu[('directional', threads)] / cpu[('directional', 1)]:10.2f} {worst:13.2e}")
        print("times in seconds; ratio = igraph one thread / ours (above 1: ours is faster); cpu = processor")
        print("time of all threads over that of one thread, directional (1.0: the threads add no work, so on")
        print("free cores the speed-up is the thread count)")


if __name__ == "__main__":
    main()
