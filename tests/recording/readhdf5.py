#!/usr/bin/python3
"""Reads an HDF5 recording with h5py (Debian's python3-h5py), an independent
reader, and prints it as JSON: the root attributes, each dataset's shape and
type, and every row: points, x and z up to its points, receive time, sequence
and, in product recordings, the result text (Latin-1). With --swmr the file is
opened for reading beside a writer, as a file left by a killed writer needs.
Exits 3 when h5py is missing, 4 when the file cannot be read."""

import json
import sys


def plain(value):
    if isinstance(value, bytes):
        return value.decode("latin-1")
    if hasattr(value, "item"):
        return value.item()
    return value


def main():
    path = sys.argv[1]
    swmr = "--swmr" in sys.argv[2:]
    try:
        import h5py
    except ImportError as error:
        print("h5py is missing (apt-get install python3-h5py): %s" % error, file=sys.stderr)
        return 3
    try:
        with h5py.File(path, "r", swmr=swmr) as f:
            attrs = {name: plain(value) for name, value in f.attrs.items()}
            datasets = {name: {"shape": list(f[name].shape), "dtype": f[name].dtype.str} for name in f}
            points = f["points"][:]
            x = f["x"][:]
            z = f["z"][:]
            times = f["receive_time_ns"][:]
            sequence = f["sequence"][:]
            results = f["result"][:] if "result" in f else None
            rows = []
            for k in range(len(points)):
                n = max(int(points[k]), 0)
                row = {
                    "points": int(points[k]),
                    "x": [float(v) for v in x[k, :n]],
                    "z": [float(v) for v in z[k, :n]],
                    "time": int(times[k]),
                    "sequence": int(sequence[k]),
                    # Every value after the points is NaN.
                    "padded": bool(all(v != v for v in x[k, n:]) and all(v != v for v in z[k, n:])),
                }
                if results is not None:
                    row["result"] = results[k].decode("latin-1")
                rows.append(row)
    except Exception as error:  # h5py raises OSError, KeyError, ...
        print("h5py cannot read %s: %s" % (path, error), file=sys.stderr)
        return 4
    json.dump({"attrs": attrs, "datasets": datasets, "rows": rows}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
