"""Burst grouping's peer: what the grouping computes, the way a plain Python and OpenCV
implementation would.

Photos are put in time order by their files' modification times and cut into runs at
gaps of more than 8 s. Each photo of a run of two or more has its cached 512-pixel
thumbnail decoded (one process per processor), and yields a 64-bit perceptual hash (the
signs of an 8 x 8 DCT block of the 32 x 32 grey image against their median) and an
8 x 8 hue-saturation histogram. Then, run by run, each unvisited photo in turn gathers the
later unvisited ones within 10 bits of its hash whose histograms correlate at 0.85 or
more. It is a speed peer: numpy finds the close hashes, and the answers need not match
Orvane's bit for bit (its grey image comes from the colour decode, for one).

    grouping_peer.py PROCESSES LIST_FILE

LIST_FILE has one line per photo: the photo's path, a tab, its thumbnail's path. Prints
one line: the seconds the grouping took, then what it found.
"""
import multiprocessing
import os
import sys
import time

try:
    import cv2
    import numpy
except ImportError as missing:
    print("skipped: %s is not installed" % ("python3-numpy" if missing.name == "numpy" else "python3-opencv"))
    sys.exit(0)

TIME_GAP = 8.0
HAMMING = 10
CORRELATION = 0.85
BIT_COUNTS = numpy.array([bin(value).count("1") for value in range(1 << 16)], dtype=numpy.uint8)


def start_worker():
    cv2.setNumThreads(1)


def measure(thumbnail):
    colour = cv2.imread(thumbnail, cv2.IMREAD_COLOR)
    grey = cv2.cvtColor(colour, cv2.COLOR_BGR2GRAY)
    small = cv2.resize(grey, (32, 32), interpolation=cv2.INTER_AREA).astype(numpy.float32)
    block = cv2.dct(small)[:8, :8].flatten()
    bits = block > numpy.median(block)
    phash = int("".join("1" if bit else "0" for bit in bits), 2)
    hsv = cv2.cvtColor(colour, cv2.COLOR_BGR2HSV)
    histogram = cv2.calcHist([hsv], [0, 1], None, [8, 8], [0, 180, 0, 256])
    cv2.normalize(histogram, histogram, 0, 1, cv2.NORM_MINMAX)
    return phash, histogram


def popcount(values):
    quarters = BIT_COUNTS[values.view(numpy.uint16)].reshape(-1, 4)
    return quarters[:, 0] + quarters[:, 1] + quarters[:, 2] + quarters[:, 3]


def time_runs(photos):
    timed = sorted((os.stat(photo).st_mtime, thumbnail) for photo, thumbnail in photos)
    runs, current = [], []
    for i, (when, thumbnail) in enumerate(timed):
        if current and when - timed[i - 1][0] > TIME_GAP:
            runs.append(current)
            current = []
        current.append(thumbnail)
    runs.append(current)
    return [run for run in runs if len(run) > 1]


def bursts_of(hashes, histograms):
    hashes = numpy.array(hashes, dtype=numpy.uint64)
    visited = numpy.zeros(len(hashes), dtype=bool)
    bursts = []
    for seed in range(len(hashes)):
        if visited[seed]:
            continue
        visited[seed] = True
        close = numpy.flatnonzero((popcount(hashes[seed + 1:] ^ hashes[seed]) <= HAMMING) & ~visited[seed + 1:])
        close += seed + 1
        burst = [seed]
        for other in close:
            if cv2.compareHist(histograms[seed], histograms[other], cv2.HISTCMP_CORREL) >= CORRELATION:
                burst.append(other)
                visited[other] = True
        if len(burst) > 1:
            bursts.append(burst)
    return bursts


def main():
    processes, listing = int(sys.argv[1]), sys.argv[2]
    with open(listing) as lines:
        photos = [line.rstrip("\n").split("\t") for line in lines if line.strip()]
    start = time.monotonic()
    runs = time_runs(photos)
    with multiprocessing.Pool(processes, initializer=start_worker) as pool:
        measured = iter(pool.map(measure, [thumbnail for run in runs for thumbnail in run], chunksize=64))
    bursts = []
    for run in runs:
        hashes, histograms = zip(*(next(measured) for _ in run))
        bursts += bursts_of(hashes, histograms)
    seconds = time.monotonic() - start
    print("%.3f %d burst groups holding %d photos; %d processes"
          % (seconds, len(bursts), sum(len(burst) for burst in bursts), processes))


if __name__ == "__main__":
    main()
