#!/usr/bin/python3
"""Renders a sweep of landscapes on a Dask cluster: landscape numbers times
sets of settings, each picture a task that makes its own zeltamar.Project in
a worker process and writes its file to a directory all workers share.

    # a cluster of worker processes on this machine
    dask_sweep.py --workers 8 --numbers 0-99 --out pictures
    # a running cluster (dask-scheduler, dask-worker on each machine)
    dask_sweep.py --scheduler tcp://host:8786 --numbers 0-999 --out /shared/pictures
    # no cluster: one process, the same files
    dask_sweep.py --serial --numbers 0-31 --out serial

The workers must import zeltamar (PYTHONPATH or an installed module) and see
--out at the same path. Each file is named after its number and settings, so
a sweep gives the same files however it is spread.
"""
import argparse
import os
import sys
import time

# Settings of a sweep: a name, then the --set values of Project.set.
SETTINGS = {
    "plain": {},
    "fine": {"poly_step": 2, "texture": "M"},
    "trees": {"poly_step": 4, "draw_trees": True, "tree_density": 120},
    "detail": {"poly_step": 1, "texture": "H"},
}


def render_one(number, name, settings, mode, out):
    """One task: a landscape number and a set of settings to a PCX file."""
    import zeltamar

    p = zeltamar.Project()
    p.generate(number)
    if settings:
        p.set(**settings)
    path = os.path.join(out, f"L{number:06d}_{name}.pcx")
    p.render(mode=mode).save(path)
    return path


def load_module():
    """Imports the module in a worker, before the sweep is timed."""
    import zeltamar  # noqa: F401


def parse_numbers(text):
    numbers = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        numbers += range(int(first), int(last or first) + 1)
    return numbers


def tasks(args):
    names = args.settings.split(",")
    for name in names:
        if name not in SETTINGS:
            sys.exit(f"dask_sweep: no settings {name}; there are {', '.join(SETTINGS)}")
    return [(n, name, SETTINGS[name], args.mode, args.out) for n in parse_numbers(args.numbers) for name in names]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running scheduler (else a LocalCluster)")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), help="LocalCluster worker processes")
    parser.add_argument("--serial", action="store_true", help="render in this process, without Dask")
    parser.add_argument("--numbers", default="0-31", help="landscape numbers: 0-31 or 1,5,9-12")
    parser.add_argument("--settings", default="plain", help=f"comma-separated, of: {', '.join(SETTINGS)}")
    parser.add_argument("--mode", default="320x200", help="picture size")
    parser.add_argument("--out", required=True, help="directory for the pictures (shared by the workers)")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    work = tasks(args)
    started = time.monotonic()
    if args.serial:
        paths = [render_one(*t) for t in work]
    else:
        from dask.distributed import Client, LocalCluster

        if args.scheduler:
            client = Client(args.scheduler)
            cluster = None
        else:
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                   dashboard_address=None)
            client = Client(cluster)
        try:
            client.run(load_module)
            started = time.monotonic()
            futures = [client.submit(render_one, *t, pure=False) for t in work]
            paths = client.gather(futures)
        finally:
            client.close()
            if cluster:
                cluster.close()
    seconds = time.monotonic() - started
    print(f"{len(paths)} pictures in {seconds:.2f} s ({len(paths) / seconds:.1f} a second)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
