#!/usr/bin/python3
"""usage: plot.py CLUSTERS.npz HOST.log PICTURE.png

Draws the true tracks, which TrackSource logs at level info, beside the clusters that were found."""
import re
import sys

import matplotlib.pyplot as plt
import numpy as np

result = np.load(sys.argv[1])
parent = result["clusters/live"]  # of each node; a blob's is its cluster
npoints = result["clusters/live/3d"].clip(0)  # of each node; only blobs have any
cluster = np.unique(np.repeat(parent, npoints), return_inverse=True)[1]  # of each point
y, z = result["clusters/live/3d/y"], result["clusters/live/3d/z"]

with open(sys.argv[2]) as log:
    tracks = np.array([" ".join(ends).split() for ends in re.findall(r"from \((.*)\) to \((.*)\)", log.read())], float)

figure, (true, found) = plt.subplots(2, sharex=True, sharey=True, figsize=(9, 7.6), layout="constrained")
true.plot(tracks[:, [2, 5]].T, tracks[:, [1, 4]].T, color="black", linewidth=1)
true.set(title=f"{len(tracks)} true tracks", ylabel="y (mm)", aspect="equal")
found.scatter(z, y, s=1, linewidths=0, c=cluster % 20, cmap="tab20")
found.set(title=f"{cluster.max() + 1} clusters found", xlabel="z (mm)", ylabel="y (mm)", aspect="equal")
figure.savefig(sys.argv[3], dpi=110)
