"""Sidecars over the real executable: written before it quits, caught up after a crash, and
carried both ways with darktable itself.

    sidecars_test.py --executable PATH SCENARIO

darktable runs with a library and configuration folder of its own: darktable-cli imports
the photos (reading Orvane's sidecars into its library database, which the test reads), and
the darktable program, on a virtual display, changes ratings through its Lua interface and
writes its sidecars, which Orvane then reads.
"""
import argparse
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
from pathlib import Path

from desktop_session import ORIGIN, Desktop, port_is_free, wait_for

# darktable's image flags: the stars in the low three bits, the reject in the fourth.
DT_RATING_MASK = 0x7
DT_REJECTED = 0x8
TEMPORARY_NAME = re.compile(r"\.[0-9a-f]{32}\.tmp$")


class Orvane:
    """The program headless, with an app-data folder that outlives each run."""

    def __init__(self, executable, root: Path):
        self.executable = executable
        self.root = root
        (root / "tmp").mkdir(exist_ok=True)
        self.env = dict(os.environ, LOCALAPPDATA=str(root / "appdata"), TMPDIR=str(root / "tmp"))
        self.process = None
        self.runs = 0

    def start(self):
        wait_for(port_is_free, 60, "the port to be free")
        self.runs += 1
        log = open(self.root / f"run-{self.runs}.log", "wb")
        self.process = subprocess.Popen([str(self.executable), "--headless"], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=log, start_new_session=True)
        wait_for(self.answers, 30, "the server to answer")

    def answers(self):
        if self.process.poll() is not None:
            raise AssertionError(f"Orvane ended with status {self.process.returncode}")
        try:
            self.api("GET", "/api/settings")
            return True
        except OSError:
            return False

    def api(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(ORIGIN + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.loads(answer.read() or b"null")

    def open_shoot(self, shoot: Path, create=False):
        if create:
            return self.api("POST", "/api/projects", {"project_name": shoot.name, "source_directory": str(shoot)})
        return self.api("GET", f"/api/projects/load?source_directory={shoot}")

    def sidecars_settled(self, shoot: Path):
        status = self.api("GET", f"/api/sidecars/status?project_dir={shoot}")
        return status["idle"] and status

    def end(self, how):
        os.killpg(self.process.pid, how)
        self.process.wait(30)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.end(signal.SIGKILL)


def make_shoot(root: Path, count: int) -> Path:
    shoot = root / "Shoot"
    shoot.mkdir()
    for number in range(count):
        (shoot / f"IMG_{number:04d}.CR2").write_bytes(b"")
    return shoot


def select_all(app, shoot: Path, count: int):
    actions = [{"path": f"IMG_{number:04d}.CR2", "status": "selected"} for number in range(count)]
    app.api("POST", "/api/photos/batch-action", {"project_dir": str(shoot), "actions": actions})


def picked_sidecars(shoot: Path):
    """The sidecars that carry the pick (digiKam's PickLabel 3, as Orvane writes it)."""
    return sum(1 for sidecar in shoot.glob("*.xmp") if 'digiKam:PickLabel="3"' in sidecar.read_text())


def quit_writes_waiting_sidecars(root: Path, executable):
    """SIGTERM just after a large batch: the process ends only once the sidecars are written."""
    count = 3000
    shoot = make_shoot(root, count)
    app = Orvane(executable, root)
    app.start()
    try:
        app.open_shoot(shoot, create=True)
        app.api("PUT", "/api/settings", {"write_sidecars": True})
        select_all(app, shoot, count)
        app.end(signal.SIGTERM)
        assert app.process.returncode == 0, app.process.returncode
        assert picked_sidecars(shoot) == count, f"{picked_sidecars(shoot)} of {count} sidecars written"
    finally:
        app.stop()


def crash_is_caught_up_on_opening(root: Path, executable):
    """kill -9 just after a batch: the next opening of the project writes what was left, and
    removes what an interrupted write left in the shoot folder."""
    count = 2000
    shoot = make_shoot(root, count)
    left_over = shoot / "IMG_0000.xmp.0123456789abcdef0123456789abcdef.tmp"
    app = Orvane(executable, root)
    app.start()
    try:
        app.open_shoot(shoot, create=True)
        app.api("PUT", "/api/settings", {"write_sidecars": True})
        select_all(app, shoot, count)
        app.end(signal.SIGKILL)
        written_before = picked_sidecars(shoot)
        left_over.write_text("cut short")
        hour_ago = time.time() - 3600
        os.utime(left_over, (hour_ago, hour_ago))

        app.start()
        app.open_shoot(shoot)
        wait_for(lambda: app.sidecars_settled(shoot), 60, "the sidecars to be caught up")
        assert picked_sidecars(shoot) == count, \
            f"{picked_sidecars(shoot)} of {count} sidecars after the restart ({written_before} before)"
        assert not left_over.exists(), "the interrupted write was left in the shoot folder"
        assert not [path for path in shoot.iterdir() if TEMPORARY_NAME.search(path.name)]
    finally:
        app.stop()


def darktable_library(root: Path, photos):
    """Imports the photos with darktable-cli into a library of its own; answers its images'
    flags and tags by file name."""
    library, config = root / "darktable" / "library.db", root / "darktable" / "config"
    config.mkdir(parents=True, exist_ok=True)
    for photo in photos:
        subprocess.run(["darktable-cli", str(photo), str(root / "darktable" / f"{photo.stem}.jpg"), "--core",
                        "--library", str(library), "--configdir", str(config)],
                       check=True, capture_output=True, timeout=120)
    with sqlite3.connect(library) as db:
        db.execute("ATTACH DATABASE ? AS data", (str(config / "data.db"),))
        images = {name: flags for name, flags in db.execute("SELECT filename, flags FROM images")}
        tags = {}
        for name, tag in db.execute("SELECT i.filename, t.name FROM images i JOIN tagged_images ti ON ti.imgid = i.id "
                                    "JOIN data.tags t ON t.id = ti.tagid"):
            tags.setdefault(name, set()).add(tag)
    return images, tags, library, config


def exiftool(path: Path):
    done = subprocess.run(["exiftool", "-j", "-G1", "-n", str(path)], check=True, capture_output=True, text=True)
    return json.loads(done.stdout)[0]


def develop_history(path: Path):
    return {key: value for key, value in exiftool(path).items() if key.startswith("XMP-darktable:")}


def darktable_round_trip(root: Path, executable):
    shoot = root / "Shoot"
    shoot.mkdir()
    for name, colour in (("IMG_1.jpg", "red"), ("IMG_2.jpg", "blue")):
        subprocess.run(["convert", "-size", "64x48", f"xc:{colour}", str(shoot / name)], check=True)
    app = Orvane(executable, root)
    app.start()
    try:
        app.open_shoot(shoot, create=True)
        app.api("PUT", "/api/settings", {"write_sidecars": True, "sidecar_naming": "full"})
        project = {"project_dir": str(shoot)}
        app.api("POST", "/api/photos/rating", dict(project, photo_path="IMG_1.jpg", rating=4))
        app.api("POST", "/api/photos/album", dict(project, photo_path="IMG_1.jpg", album_name="Beach"))
        app.api("POST", "/api/photos/rating", dict(project, photo_path="IMG_2.jpg", rating=3))
        app.api("POST", "/api/photos/action", dict(project, photo_path="IMG_2.jpg", status="ignored"))
        wait_for(lambda: app.sidecars_settled(shoot), 30, "Orvane's sidecars")

        # Orvane's marks as darktable imports them.
        images, tags, library, config = darktable_library(root, [shoot / "IMG_1.jpg", shoot / "IMG_2.jpg"])
        assert images["IMG_1.jpg"] & DT_RATING_MASK == 4, images
        assert not images["IMG_1.jpg"] & DT_REJECTED, images
        assert images["IMG_2.jpg"] & DT_REJECTED, images
        assert "Orvane|Beach" in tags.get("IMG_1.jpg", set()), tags

        # darktable changes the ratings (un-rejecting IMG_2); it writes its sidecars on each change.
        script = root / "darktable" / "rate.lua"
        script.write_text('local dt = require "darktable"\n'
                          'for _, image in ipairs(dt.database) do\n'
                          '  if image.filename == "IMG_1.jpg" then image.rating = 2 else image.rating = 5 end\n'
                          'end\n')
        desktop = Desktop(root)
        darktable_log = open(root / "run-darktable.log", "wb")
        darktable = subprocess.Popen(["darktable", "--library", str(library), "--configdir", str(config),
                                      "--luacmd", f'dofile("{script}")'],
                                     env=desktop.env, stdout=darktable_log, stderr=darktable_log,
                                     start_new_session=True)
        ratings = lambda: [exiftool(shoot / f"IMG_{n}.jpg.xmp").get("XMP-xmp:Rating") for n in (1, 2)]
        try:
            try:
                wait_for(lambda: ratings() == [2, 5], 120, "darktable's sidecars")
            except AssertionError as failure:
                raise AssertionError(f"{failure}: the sidecars hold the ratings {ratings()}") from None
        finally:
            os.killpg(darktable.pid, signal.SIGKILL)
            darktable.wait()
            desktop.close()
        history = {name: develop_history(shoot / f"{name}.xmp") for name in ("IMG_1.jpg", "IMG_2.jpg")}
        assert history["IMG_1.jpg"], "darktable wrote no develop history"

        # Orvane reads darktable's rating and un-reject on opening the project again.
        app.open_shoot(shoot)
        wait_for(lambda: app.sidecars_settled(shoot), 30, "the sidecars to be taken in")
        photos = app.open_shoot(shoot)["photos"]
        assert photos["IMG_1.jpg"]["rating"] == 2, photos["IMG_1.jpg"]
        assert photos["IMG_2.jpg"]["rating"] == 5 and photos["IMG_2.jpg"]["status"] == "pending", photos["IMG_2.jpg"]

        # Orvane's next write leaves darktable's develop history as it was.
        app.api("POST", "/api/photos/action", dict(project, photo_path="IMG_1.jpg", status="selected"))
        app.api("POST", "/api/photos/rating", dict(project, photo_path="IMG_2.jpg", rating=1))
        wait_for(lambda: app.sidecars_settled(shoot), 30, "Orvane's sidecars")
        for name in ("IMG_1.jpg", "IMG_2.jpg"):
            assert develop_history(shoot / f"{name}.xmp") == history[name], name
        assert exiftool(shoot / "IMG_2.jpg.xmp")["XMP-xmp:Rating"] == 1
        assert exiftool(shoot / "IMG_1.jpg.xmp")["XMP-digiKam:PickLabel"] == 3
    finally:
        app.stop()


SCENARIOS = {scenario.__name__: scenario for scenario in (
    quit_writes_waiting_sidecars, crash_is_caught_up_on_opening, darktable_round_trip)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--executable", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    arguments = parser.parse_args()
    root = Path(tempfile.mkdtemp(prefix="orvane-sidecars-"))
    try:
        SCENARIOS[arguments.scenario](root, arguments.executable)
    except AssertionError:
        traceback.print_exc()
        for log in sorted(root.glob("run-*.log")):
            print(f"--- {log.name}:\n{log.read_text(errors='replace')[-3000:]}")
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{arguments.scenario}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
