#!/usr/bin/env python3
"""Builds the Debian package, unpacks it into a scratch root and runs the installed
program headless from there against a small shoot: the web UI and the face model must
come from the installed data folder, the API must answer, the command line's folder must
be opened as a project, and nothing may be written below the scratch root. The desktop
entry and the AppStream metadata of the package must pass their validators."""
import argparse
import glob
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

HOST, PORT = "127.0.0.1", 8010
ARGS = None


def request(method, path, body=None):
    connection = http.client.HTTPConnection(HOST, PORT, timeout=30)
    try:
        headers = {"Content-Type": "application/json"} if body is not None else {}
        connection.request(method, path, None if body is None else json.dumps(body), headers)
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


def get_json(path):
    status, data = request("GET", path)
    if status != 200:
        raise AssertionError(f"GET {path} answered {status}: {data[:300]!r}")
    return json.loads(data)


def tree_state(root):
    """Every path below root with its kind, size and modification time."""
    state = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            state[os.path.relpath(path, root)] = (info.st_mode, info.st_size, info.st_mtime_ns)
    return state


def wait_until(check, what, limit=120):
    deadline = time.monotonic() + limit
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.1)


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="orvane-package-"))
        packages = cls.scratch / "packages"
        subprocess.run(["cpack", "--config", str(Path(ARGS.build) / "CPackConfig.cmake"), "-B", str(packages)],
                       check=True, stdout=subprocess.DEVNULL)
        [cls.deb] = glob.glob(str(packages / "orvane_*.deb"))
        cls.root = cls.scratch / "root"
        subprocess.run(["dpkg-deb", "-x", cls.deb, str(cls.root)], check=True)
        cls.data = cls.root / "usr" / "share" / "orvane"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_desktop_files_are_valid(self):
        [entry] = glob.glob(str(self.root / "usr/share/applications/*.desktop"))
        [metainfo] = glob.glob(str(self.root / "usr/share/metainfo/*.metainfo.xml"))
        for command in (["desktop-file-validate", entry], ["appstreamcli", "validate", "--no-net", metainfo]):
            run = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, f"{command[0]}: {run.stdout}{run.stderr}")
        with open(entry) as text:
            lines = dict(line.strip().split("=", 1) for line in text if "=" in line)
        self.assertIn("inode/directory", lines["MimeType"].split(";"))
        self.assertTrue(lines["Exec"].startswith("orvane "))
        icon = lines["Icon"]
        for size in ("scalable/apps/" + icon + ".svg", "48x48/apps/" + icon + ".png", "256x256/apps/" + icon + ".png"):
            self.assertTrue((self.root / "usr/share/icons/hicolor" / size).is_file(), size)

    def test_command_line(self):
        program = str(self.root / "usr/bin/orvane")
        env = dict(os.environ, HOME=str(self.scratch / "cli-home"), TMPDIR=str(self.scratch))
        env.pop("LOCALAPPDATA", None)
        # arguments, exit status, a text the output holds
        cases = [
            (["--version"], 0, f"Orvane {ARGS.version}\n"),
            (["--help"], 0, "--headless"),
            (["--port", "9000"], 2, "unrecognized option '--port'"),
            (["one", "two"], 2, "one folder at most"),
            ([str(self.scratch / "no such folder")], 1, "does not exist"),
        ]
        for arguments, status, text in cases:
            with self.subTest(arguments=arguments):
                run = subprocess.run([program, *arguments], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn(text, run.stdout + run.stderr)

    def test_audit_worker_program_lies_out_of_the_command_path(self):
        worker = self.root / "usr/libexec/orvane/orvane-worker"
        self.assertTrue(os.access(worker, os.X_OK), worker)
        # Started by hand rather than by the audit's pool, it says so and does nothing.
        run = subprocess.run([str(worker)], capture_output=True, text=True, timeout=60,
                             env={k: v for k, v in os.environ.items() if k != "ORVANE_POOL_WORKER"})
        self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
        self.assertIn("started by it", run.stderr)
        # OpenCV's codecs, and the many libraries they bring, are opened from beside it on
        # first use, not loaded at each of its starts.
        self.assertTrue((worker.parent / "liborvane_image_codecs.so").is_file())
        libraries = subprocess.run(["ldd", str(worker)], capture_output=True, text=True, check=True).stdout
        self.assertNotIn("libopencv_imgcodecs", libraries)

    def test_installed_program_serves_a_shoot_from_its_data_folder(self):
        shoot = self.scratch / "Shoot"
        shoot.mkdir()
        for name in ("astronaut.jpg", "coffee.jpg"):
            shutil.copy(Path(ARGS.fixtures) / name, shoot / name)
        # A picture only OpenCV's codecs read (libvips keeps its netpbm loader blocked), so
        # its audit needs the installed codec library: a checkerboard, whose sharpness is far
        # from the zero an unreadable photo gets.
        squares = bytes(255 * ((x // 8 + y // 8) % 2) for y in range(48) for x in range(64) for _ in range(3))
        (shoot / "board.png").write_bytes(b"P6 64 48 255\n" + squares)
        home, tmp, work = (self.scratch / name for name in ("home", "tmp", "work"))
        for folder in (home, tmp, work):
            folder.mkdir()
        env = {key: value for key, value in os.environ.items() if key not in ("LOCALAPPDATA", "DISPLAY", "WAYLAND_DISPLAY")}
        # A download attempt goes nowhere at once: the model must be the installed one.
        env.update(HOME=str(home), TMPDIR=str(tmp), ORVANE_MODEL_HOST="http://127.0.0.1:9")
        # The audit's pool starts the installed worker program: a stand-in in its place notes
        # each start and runs the real one.
        worker = self.root / "usr/libexec/orvane/orvane-worker"
        starts = self.scratch / "worker-starts.txt"
        worker.rename(worker.with_name("orvane-worker.real"))
        self.addCleanup(worker.with_name("orvane-worker.real").replace, worker)
        worker.write_text(f'#!/bin/sh\necho started >> "{starts}"\nexec "$0.real"\n')
        worker.chmod(0o755)
        before = tree_state(self.root)

        output = self.scratch / "output.txt"
        with open(output, "w") as log:
            program = subprocess.Popen([str(self.root / "usr/bin/orvane"), "--headless", str(shoot)],
                                       cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            def answering():
                try:
                    return get_json("/api/settings/version")
                except OSError:
                    if program.poll() is not None:
                        raise AssertionError(f"orvane ended at start: {output.read_text()}")
                    return None
            self.assertEqual(wait_until(answering, "the server"), {"version": ARGS.version})

            # The page is the installed one.
            status, page = request("GET", "/")
            self.assertEqual(status, 200)
            self.assertEqual(page, (self.data / "frontend_dist/browser/index.html").read_bytes())

            # The folder of the command line is a project with both photos, and it is audited
            # with the installed model: the astronaut's face is found.
            query = urllib.parse.urlencode({"source_directory": str(shoot)})
            project = get_json(f"/api/projects/load?{query}")
            self.assertEqual(sorted(project["photos"]), ["astronaut.jpg", "board.png", "coffee.jpg"])
            status, data = request("POST", "/api/analysis/audit", {"project_dir": str(shoot)})
            self.assertEqual(status, 200, data)
            status_query = urllib.parse.urlencode({"project_dir": str(shoot)})
            wait_until(lambda: get_json(f"/api/analysis/status?{status_query}")["audit"] != "running", "the audit")
            photos = get_json(f"/api/projects/load?{query}")["photos"]
            self.assertTrue(photos["astronaut.jpg"]["metrics"]["has_face"], photos["astronaut.jpg"])
            self.assertFalse(photos["coffee.jpg"]["metrics"]["has_face"])
            self.assertGreater(photos["board.png"]["metrics"]["blur_score"], 100, photos["board.png"])
            self.assertTrue(starts.exists(), "the audit did not start the installed worker program")
            # The program names the project's address once its server has had its moment to
            # start, which the audit above may well outrun.
            address = "/project?dir=" + urllib.parse.quote(str(shoot), safe="")
            wait_until(lambda: address in output.read_text(), "the project's address line")
        finally:
            program.terminate()
            program.wait(timeout=30)
        text = output.read_text()
        self.assertNotIn("Failed to initialize", text)
        self.assertEqual(program.returncode, 0, text)
        # Nothing was written into the installed tree, nor a model fetched into the working folder.
        self.assertEqual(tree_state(self.root), before)
        self.assertEqual(list(work.iterdir()), [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
