#!/usr/bin/python3
"""The clusterings of 1,000 items side by side with a scipy script doing the same work.

One command, from the source folder, after building bench_clustering (scripts/build):

    bench/clustering_vs_scipy.py [--build build] [--sources peninsula.3dm,grid:100] [--threads 1,8]

For each source (a model of the data folder or grid:SIDE), bench_clustering --dump hands over the
directed graph of the active nodes with the cost of every permitted direction, and the 1,000 items
that bench_clustering --table clusters (k = 8). The scipy script then does what our network k-means
does with its distances kept: one search from every item (scipy.sparse.csgraph.dijkstra, one thread),
then iterations from random labels until no label changes (the median of each group as the least sum
of its members' distances, each item to its nearest median). Its draws are not ours, so its iteration
count may differ: the table gives the time of its searches apart. Ward over straight-line distances
is set beside scipy's linkage(method='ward') on the items' positions, a plain Ward clustering without
our network centres of the starting pairs.

scipy (python3-scipy) is a benchmark-only dependency: the script installs the Debian package with
apt-get when it is missing (as root, or through sudo). It is never linked into the program. The
machine's load is printed with the table; the times are wall times of one run each.
"""
import argparse
import os
import shutil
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


def read_dump(path, np):
    with open(path) as f:
        nodes, arcs, items, k = (int(v) for v in f.readline().split())
        arc = np.loadtxt(f, max_rows=arcs, ndmin=2)
        item = np.loadtxt(f, max_rows=items, ndmin=2)
    return nodes, arc, item, k


def scipy_kmeans(np, csgraph, sparse, nodes, arc, item, k, rng):
    """Seconds of the searches and of the whole run."""
    # Of two arcs between the same nodes only the cheaper one counts.
    order = np.lexsort((arc[:, 2], arc[:, 1], arc[:, 0]))
    arc = arc[order]
    first = np.ones(len(arc), dtype=bool)
    first[1:] = (arc[1:, 0] != arc[:-1, 0]) | (arc[1:, 1] != arc[:-1, 1])
    arc = arc[first]
    graph = sparse.csr_matrix((arc[:, 2], (arc[:, 0].astype(int), arc[:, 1].astype(int))), shape=(nodes, nodes))
    sources = item[:, 0].astype(int)
    sources = sources[sources >= 0]
    start = time.perf_counter()
    dist = csgraph.dijkstra(graph, directed=True, indices=sources)
    searched = time.perf_counter() - start
    labels = rng.integers(0, k, size=len(sources))
    for _ in range(100):
        centres = []
        for g in range(k):
            members = dist[labels == g]
            if len(members):
                centres.append(int(np.argmin(members.sum(axis=0))))
        to_centres = dist[:, centres]
        new = np.argmin(to_centres, axis=1)
        if np.array_equal(new, labels):
            break
        labels = new
    return searched, time.perf_counter() - start


def ours(build, source, threads):
    """Our wall times by method and thread count, from bench_clustering --table."""
    out = subprocess.run(
        [os.path.join(build, "bench", "bench_clustering"), "--table", "--sources", source, "--methods",
         "kmeans,wardeuclid", "--threads", ",".join(str(t) for t in threads), "--no-stop"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for line in out.splitlines():
        cols = line.split()
        if len(cols) > 4 and cols[0] == source:
            times[(cols[1], int(cols[2]))] = (float(cols[3]), float(cols[4]))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--sources", default="peninsula.3dm,grid:100")
    parser.add_argument("--threads", default="1,8")
    args = parser.parse_args()
    np = ensure_package("numpy", "python3-numpy")
    ensure_package("scipy", "python3-scipy")
    from scipy import sparse
    from scipy.cluster import hierarchy
    from scipy.sparse import csgraph

    threads = [int(t) for t in args.threads.split(",")]
    print("load:", open("/proc/loadavg").read().strip())
    print(f"{'source':<14} {'method':<11} {'ours (wall / cpu s by threads)':<40} {'scipy s':>9} {'scipy searches s':>17}")
    for source in args.sources.split(","):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "graph.txt")
            subprocess.run([os.path.join(args.build, "bench", "bench_clustering"), "--dump", source, path],
                           check=True, stdout=subprocess.DEVNULL)
            nodes, arc, item, k = read_dump(path, np)
        mine = ours(args.build, source, threads)
        searched, whole = scipy_kmeans(np, csgraph, sparse, nodes, arc, item, k, np.random.default_rng(1))
        start = time.perf_counter()
        tree = hierarchy.linkage(item[:, 1:3], method="ward")
        hierarchy.fcluster(tree, k, criterion="maxclust")
        linkage = time.perf_counter() - start

        def cells(method):
            return "  ".join(f"{t}: {mine[(method, t)][0]:.3f}/{mine[(method, t)][1]:.3f}"
                             for t in threads if (method, t) in mine)

        print(f"{source:<14} {'kmeans':<11} {cells('kmeans'):<40} {whole:>9.3f} {searched:>17.3f}")
        print(f"{source:<14} {'wardeuclid':<11} {cells('wardeuclid'):<40} {linkage:>9.3f} {'-':>17}")
    print("load:", open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
