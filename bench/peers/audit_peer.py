"""The batch audit's peer: the same photos through a plain Python and OpenCV pipeline.

One process per worker. Each photo is read at a quarter of its size (libjpeg's scaled
decoding), fitted into a 512-pixel box, written as a 512-pixel JPEG, and its grey form
measured: the variance of its Laplacian for sharpness, and, unless --no-faces, OpenCV's
frontal-face Haar cascade (from Debian's opencv-data, with the usual 1.1 / 5 / 30-pixel
settings) for faces. It is a speed peer: the figures are not Orvane's scores.

    audit_peer.py [--no-faces] PROCESSES OUTPUT_FOLDER PHOTO...

Prints one line: the seconds the photos took, then what was done.
"""
import argparse
import multiprocessing
import os
import sys
import time

try:
    import cv2
except ImportError:
    print("skipped: python3-opencv is not installed")
    sys.exit(0)

BOX = 512
CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"

detector = None


def start_worker(faces):
    global detector
    cv2.setNumThreads(1)  # one photo per process, as the workers do
    if faces:
        detector = cv2.CascadeClassifier(CASCADE)


def audit(job):
    photo, output = job
    image = cv2.imread(photo, cv2.IMREAD_REDUCED_COLOR_4)
    height, width = image.shape[:2]
    scale = BOX / max(height, width)
    small = cv2.resize(image, (round(width * scale), round(height * scale)), interpolation=cv2.INTER_AREA)
    cv2.imwrite(output, small, [cv2.IMWRITE_JPEG_QUALITY, 90])
    grey = cv2.cvtColor(small, cv2.COLOR_BGR2GRAY)
    sharpness = cv2.Laplacian(grey, cv2.CV_64F).var()
    faces = len(detector.detectMultiScale(grey, 1.1, 5, minSize=(30, 30))) if detector is not None else 0
    return sharpness, faces


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--no-faces", action="store_true")
    arguments.add_argument("processes", type=int)
    arguments.add_argument("output")
    arguments.add_argument("photos", nargs="+")
    arguments = arguments.parse_args()
    faces = not arguments.no_faces and os.path.exists(CASCADE)
    os.makedirs(arguments.output, exist_ok=True)
    jobs = [(photo, os.path.join(arguments.output, "%05d.jpg" % i)) for i, photo in enumerate(arguments.photos)]
    start = time.monotonic()
    with multiprocessing.Pool(arguments.processes, initializer=start_worker, initargs=(faces,)) as pool:
        results = pool.map(audit, jobs, chunksize=1)
    seconds = time.monotonic() - start
    if faces:
        detection = "Haar cascade faces: %d found" % sum(found for _, found in results)
    elif arguments.no_faces:
        detection = "no face detection"
    else:
        detection = "no face detection (opencv-data's Haar cascade is missing)"
    print("%.3f quarter-scale decode, 512-px JPEG, Laplacian variance, %s; %d processes"
          % (seconds, detection, arguments.processes))


if __name__ == "__main__":
    main()
