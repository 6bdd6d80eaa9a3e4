#!/usr/bin/python3
"""Benchmarks of the Python module (medians):

  render    Project.render at 1024x768 (landscape 12345, poly_step=1,
            texture=H), against BM_BatchRenderInMemory of zeltamar_bench,
            the same step in C++ (give --cpp BUILD/zeltamar_bench)
  heights   Project.heights read, and set from an int16 array
  sweep     examples/dask_sweep.py on a LocalCluster of 1 and of 8 worker
            processes (--numbers, settings "detail", 1024x768), pictures a second,
            the median of --repeat runs

    PYTHONPATH=build/release/python bench/bench_python.py --cpp build/bench/zeltamar_bench
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import zeltamar

ROOT = pathlib.Path(__file__).resolve().parents[1]


def median_time(call, repeat):
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        call()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def bench_render(cpp):
    p = zeltamar.Project()
    p.generate(12345)
    p.set(poly_step=1, texture="H")
    p.mode("1024x768")
    p.render()
    python = median_time(p.render, 40)
    print(f"render 1024x768   Python {python * 1e3:8.2f} ms")
    if cpp:
        done = subprocess.run([cpp, "--benchmark_filter=BM_BatchRenderInMemory", "--benchmark_format=json",
                               "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                              capture_output=True, text=True, check=True)
        runs = json.loads(done.stdout)["benchmarks"]
        native = next(r for r in runs if r.get("aggregate_name") == "median")["real_time"] / 1e3
        print(f"                  C++    {native * 1e3:8.2f} ms   Python/C++ {python / native:.3f}")


def bench_heights():
    p = zeltamar.Project()
    p.generate(12345)
    h = p.heights
    read = median_time(lambda: p.heights, 2000)
    write = median_time(lambda: setattr(p, "heights", h), 2000)
    print(f"heights           read {read * 1e3:.4f} ms, write {write * 1e3:.4f} ms")


def bench_sweep(numbers, repeat):
    rates = {}
    for workers in (1, 8):
        runs = []
        for _ in range(repeat):
            with tempfile.TemporaryDirectory() as out:
                done = subprocess.run([sys.executable, str(ROOT / "examples" / "dask_sweep.py"), "--workers",
                                       str(workers), "--numbers", numbers, "--settings", "detail",
                                       "--mode", "1024x768", "--out", out], capture_output=True, text=True,
                                      check=True)
            runs.append(float(done.stdout.split("(")[1].split()[0]))
        rates[workers] = statistics.median(runs)
        print(f"sweep, {workers} worker{'s' if workers > 1 else ' '}  {rates[workers]:8.1f} pictures a second")
    print(f"                  8 workers / 1: {rates[8] / rates[1]:.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpp", help="the zeltamar_bench program, for the C++ time of the render")
    parser.add_argument("--numbers", default="0-399", help="landscape numbers of the sweep")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each sweep (the median is shown)")
    parser.add_argument("--only", choices=["render", "heights", "sweep"])
    args = parser.parse_args()
    if args.only in (None, "render"):
        bench_render(args.cpp)
    if args.only in (None, "heights"):
        bench_heights()
    if args.only in (None, "sweep"):
        bench_sweep(args.numbers, args.repeat)


if __name__ == "__main__":
    main()
