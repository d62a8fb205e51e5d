#!/usr/bin/env python3
"""The Windows build's tests under Wine: orvane.exe --headless serving on port 8010, asked
over HTTP. Each case is a row of the table at the end; the audit of the face photos is
compared with the Linux program's audit of the same photos when build/orvane is there.
Run through `make test-windows`, inside a private network namespace (port 8010).

    wine_tests.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR SOURCE_DIR
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

ORIGIN = "http://127.0.0.1:8010"
# The audit's measures may differ this much between the two builds (the faces' tolerance
# of the face tests); everything else in the metrics must be equal. Photos larger than the
# grid thumbnail are measured on it, and libvips resamples it: Debian's libvips 8.14 and
# the Windows build's 8.18 differ by up to 2.3 % in the sharpness of such a thumbnail.
FACE_TOLERANCE = 0.02
RESAMPLED_TOLERANCE = 0.03
# The eyes' sharpness is measured on their own few hundred pixels of that thumbnail, where
# the two resamplings differ by up to 3.5 %; everything else keeps the tolerance above.
RESAMPLED_EYE_TOLERANCE = 0.04
FACE_PHOTOS = ["astronaut.jpg", "chelsea.jpg", "coffee.jpg"]
# The audit benchmark's frames: the face photos at 6000 x 4000 with sensor grain.
BENCHMARK_SIZE = (6000, 4000)


def write_benchmark_frames(folder, source):
    import cv2  # Debian's python3-opencv
    import numpy
    random = numpy.random.default_rng(7)
    for name in FACE_PHOTOS:
        small = cv2.imread(os.path.join(source, name), cv2.IMREAD_COLOR)
        photo = cv2.resize(small, BENCHMARK_SIZE, interpolation=cv2.INTER_CUBIC).astype(numpy.int16)
        photo += random.normal(0, 6, photo.shape).astype(numpy.int16)
        cv2.imwrite(os.path.join(folder, name), numpy.clip(photo, 0, 255).astype(numpy.uint8),
                    [cv2.IMWRITE_JPEG_QUALITY, 92])


def request(method, route, body=None, query=None):
    url = ORIGIN + route + ("?" + urllib.parse.urlencode(query) if query else "")
    data = json.dumps(body).encode() if body is not None else None
    headers = {"Content-Type": "application/json"} if data is not None else {}
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data, headers, method=method), timeout=60) as answer:
            return answer.status, answer.headers.get("Content-Type", ""), answer.read()
    except urllib.error.HTTPError as failure:
        return failure.code, failure.headers.get("Content-Type", ""), failure.read()


def answer_json(method, route, body=None, query=None):
    status, _, content = request(method, route, body, query)
    if status != 200:
        raise AssertionError(f"{method} {route}: {status} {content[:300]!r}")
    return json.loads(content)


class Server:
    """A program serving on the port until stopped, with its own environment."""

    def __init__(self, command, environment, cwd):
        self.output = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, env=environment, cwd=cwd, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        for _ in range(600):
            try:
                if request("GET", "/api/settings/version")[0] == 200:
                    return
            except OSError:
                pass
            if self.process.poll() is not None:
                raise AssertionError(f"{command[0]} ended: {self.printed()}")
            time.sleep(0.1)
        raise AssertionError(f"{command[0]} did not start serving")

    def printed(self):
        self.output.seek(0)
        return self.output.read().decode(errors="replace")[-2000:]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def audited_metrics(project_dir):
    answer_json("POST", "/api/analysis/audit", {"project_dir": project_dir})
    for _ in range(3000):
        status = answer_json("GET", "/api/analysis/status", query={"project_dir": project_dir})
        if status.get("audit") != "running":
            break
        time.sleep(0.1)
    document = answer_json("GET", "/api/projects/load", query={"source_directory": project_dir})
    return {name: photo.get("metrics") for name, photo in document["photos"].items()}


def differences(linux, windows, tolerance, where="", of_key=None):
    """Where the two metrics differ beyond the tolerance (numbers) or at all (the rest);
    `of_key` gives some keys a tolerance of their own."""
    of_key = of_key or {}
    if isinstance(linux, dict) and isinstance(windows, dict):
        found = [f"{where}: keys {sorted(set(linux) ^ set(windows))}"] if set(linux) != set(windows) else []
        for key in set(linux) & set(windows):
            found += differences(linux[key], windows[key], of_key.get(key, tolerance), f"{where}.{key}", of_key)
        return found
    if isinstance(linux, list) and isinstance(windows, list):
        if len(linux) != len(windows):
            return [f"{where}: {len(linux)} items against {len(windows)}"]
        return [d for i, (a, b) in enumerate(zip(linux, windows))
                for d in differences(a, b, tolerance, f"{where}[{i}]", of_key)]
    numbers = (int, float)
    if isinstance(linux, numbers) and isinstance(windows, numbers) and not isinstance(linux, bool):
        return [] if abs(linux - windows) <= tolerance * max(1.0, abs(linux)) else [f"{where}: {linux} != {windows}"]
    return [] if linux == windows else [f"{where}: {linux!r} != {windows!r}"]


class WindowsRules:
    def __init__(self, windows_build, linux_build, source):
        self.windows_build = os.path.abspath(windows_build)
        self.linux_build = os.path.abspath(linux_build)
        self.source = os.path.abspath(source)
        self.scratch = tempfile.mkdtemp(prefix="orvane-wine-")
        self.prefix = os.path.join(self.scratch, "wine")
        self.environment = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineboot", "-i"], env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        # One Wine server for the whole run: a program started while the server is closing down
        # after the last one ended fails to start.
        subprocess.run(["wineserver", "-w"], env=self.environment, check=True)
        subprocess.run(["wineserver", "-p"], env=self.environment, check=True)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.trip = os.path.join(self.drive_c, "Photos", "Trip")
        os.makedirs(self.trip)
        faces = os.path.join(self.source, "tests", "fixtures", "faces")
        for name in FACE_PHOTOS:
            shutil.copy(os.path.join(faces, name), self.trip)
        self.bench = os.path.join(self.drive_c, "Photos", "Bench")
        os.makedirs(self.bench)
        write_benchmark_frames(self.bench, faces)
        self.server = Server(["wine", os.path.join(self.windows_build, "orvane.exe"), "--headless"], self.environment,
                             self.windows_build)

    def close(self):
        self.server.stop()
        subprocess.run(["wineserver", "-k"], env=self.environment, check=False)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def appdata_folder(self):
        found = glob.glob(os.path.join(self.drive_c, "users", "*", "AppData", "Local", "Orvane"))
        assert found, "no Orvane folder under %LOCALAPPDATA%"
        return found[0]

    # The cases.

    def test_serves_the_web_ui(self):
        status, kind, content = request("GET", "/")
        assert status == 200 and kind.startswith("text/html") and b"<!doctype html" in content.lower(), (status, kind)

    def test_settings_live_under_local_app_data_with_crlf(self):
        settings = answer_json("GET", "/api/settings")
        answer_json("PUT", "/api/settings", settings)
        with open(os.path.join(self.appdata_folder(), "settings.json"), "rb") as file:
            text = file.read()
        assert b"\r\n" in text and b"\n" not in text.replace(b"\r\n", b""), text[:120]

    def test_settings_held_open_by_another_program_are_refused_in_words_and_kept(self):
        path = os.path.join(self.appdata_folder(), "settings.json")
        with open(path, "rb") as file:
            before = file.read()
        settings = answer_json("GET", "/api/settings")
        changed = dict(settings, theme="light" if settings.get("theme") != "light" else "dark")
        holder = subprocess.Popen(["wine", os.path.join(self.windows_build, "hold_file.exe"), self.windows_path(path)],
                                  env=self.environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            assert holder.stdout.readline().strip() == b"held", "the holder could not open the settings"
            status, _, content = request("PUT", "/api/settings", changed)
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
        print(f"  while held: {status} {content[:200]!r}")
        assert status >= 400 and b"settings.json" in content, (status, content[:300])
        with open(path, "rb") as file:
            assert file.read() == before, "the held settings changed"
        assert answer_json("PUT", "/api/settings", changed)["theme"] == changed["theme"]

    def test_project_keys_of_one_folder_written_two_ways_are_equal(self):
        answer_json("POST", "/api/projects", {"project_name": "Trip", "source_directory": "C:\\Photos\\Trip\\"})
        loaded = answer_json("GET", "/api/projects/load", query={"source_directory": "c:/photos/trip"})
        assert sorted(loaded["photos"]) == FACE_PHOTOS, sorted(loaded["photos"])
        projects = glob.glob(os.path.join(self.appdata_folder(), "projects", "*"))
        assert len(projects) == 1, projects
        recent = answer_json("GET", "/api/projects/recent")
        assert len(recent) == 1, recent

    def test_drive_list_names_the_drives_with_their_labels(self):
        overview = answer_json("GET", "/api/projects/list-folders", query={"path": "drives"})
        paths = [folder["path"] for folder in overview["folders"]]
        assert any(path.upper().startswith("C:") for path in paths), paths
        drive = next(folder for folder in overview["folders"] if folder["path"].upper().startswith("C:"))
        assert drive["name"] and drive["name"] != drive["path"], drive

    def test_thumbnail_of_a_photo(self):
        status, kind, content = request("GET", "/api/photos/thumbnail",
                                        query={"path": "C:\\Photos\\Trip\\astronaut.jpg"})
        assert status == 200 and kind == "image/jpeg" and content[:2] == b"\xff\xd8", (status, kind, content[:100])

    def test_audit_gives_the_metrics_of_the_linux_build(self):
        self.compare_audits("Trip", self.trip, FACE_TOLERANCE)

    def test_audit_of_the_benchmark_frames_gives_the_metrics_of_the_linux_build(self):
        answer_json("POST", "/api/projects", {"project_name": "Bench", "source_directory": "C:\\Photos\\Bench"})
        self.compare_audits("Bench", self.bench, RESAMPLED_TOLERANCE, {"eye_sharpness": RESAMPLED_EYE_TOLERANCE})

    def test_unit_programs_built_for_windows_pass(self):
        programs = sorted(glob.glob(os.path.join(self.windows_build, "unit-tests", "*_test.exe")))
        assert programs, "no unit test programs in the Windows build"
        # They find the build's DLLs through the search path; each has its own app-data folder.
        environment = dict(self.environment, WINEPATH=self.windows_build)
        passed = 0
        for program in programs:
            run = subprocess.run(["wine", program], env=environment, capture_output=True, text=True, timeout=600,
                                 cwd=self.windows_build)
            counted = [line for line in run.stdout.splitlines() if line.startswith("[  PASSED  ]")]
            assert run.returncode == 0 and counted, f"{os.path.basename(program)}: {run.stdout[-1500:]}"
            passed += int(counted[0].split()[3])
        print(f"  {passed} unit tests passed in {len(programs)} programs")

    def test_setup_installs_for_the_user_and_its_uninstaller_keeps_the_projects(self):
        setup = glob.glob(os.path.join(self.windows_build, "orvane-*-setup.exe"))
        assert setup, "no setup program: make windows-installer"
        self.server.stop()
        self.wine(setup[0], "/S", "/CurrentUser")
        installed = self.registry_value("HKCU\\Software\\Orvane", "InstallDir")
        folder = self.unix_path(installed)
        for part in ["orvane.exe", "orvane-worker.exe", "libvips-42.dll", "frontend_dist/browser/index.html",
                     "models/face_landmarker.task", "uninstall.exe"]:
            assert os.path.exists(os.path.join(folder, part)), part
        assert not os.path.exists(os.path.join(folder, "bcryptprimitives.dll")), "the Wine stand-in was installed"
        menu = glob.glob(os.path.join(self.drive_c, "users", "*", "AppData", "Roaming", "Microsoft", "Windows",
                                      "Start Menu", "Programs", "Orvane.lnk"))
        assert menu, "no Start menu entry"
        for key in ["Directory", "SystemFileAssociations\\.jpg", "SystemFileAssociations\\.nef"]:
            command = self.registry_value(f"HKCU\\Software\\Classes\\{key}\\shell\\Orvane\\command", "")
            assert command == f'"{installed}\\orvane.exe" "%1"', (key, command)
        # The installed program serves from its own folder (the stand-in DLL Wine lacks beside it).
        shutil.copy(os.path.join(self.windows_build, "bcryptprimitives.dll"), folder)
        installed_server = Server(["wine", os.path.join(folder, "orvane.exe"), "--headless"], self.environment, folder)
        try:
            status, kind, content = request("GET", "/")
            assert status == 200 and b"<!doctype html" in content.lower(), status
        finally:
            installed_server.stop()
        os.remove(os.path.join(folder, "bcryptprimitives.dll"))
        appdata = self.appdata_folder()
        self.wine(os.path.join(folder, "uninstall.exe"), "/S", "/CurrentUser", f"_?={installed}")
        assert not os.path.exists(os.path.join(folder, "orvane.exe")), os.listdir(folder)
        assert os.path.isdir(os.path.join(appdata, "projects")), "the uninstaller removed the projects"
        assert not self.registry_value("HKCU\\Software\\Classes\\Directory\\shell\\Orvane\\command", ""), \
            "Open with Orvane stayed"
        self.server = Server(["wine", os.path.join(self.windows_build, "orvane.exe"), "--headless"], self.environment,
                             self.windows_build)

    # Helpers of the setup program's case.

    # Runs a Windows program to its end.
    def wine(self, *command):
        run = subprocess.run(["wine", *command], env=self.environment, capture_output=True, text=True, timeout=300)
        assert run.returncode == 0, f"{command[0]} ended with {run.returncode}: {run.stdout[-800:]} {run.stderr[-800:]}"

    def registry_value(self, key, name):
        flags = ["/ve"] if name == "" else ["/v", name]
        found = subprocess.run(["wine", "reg", "query", key, *flags], env=self.environment, capture_output=True,
                               text=True, timeout=120)
        for line in found.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                return parts[2]
        return ""

    def windows_path(self, unix_path):
        relative = os.path.relpath(unix_path, self.drive_c)
        return "C:\\" + relative.replace("/", "\\")

    def unix_path(self, windows_path):
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    # The audit of C:\Photos\`name` (the folder `folder`) by this server, against the Linux
    # program's audit of a copy of it, when there is a Linux build.
    def compare_audits(self, name, folder, tolerance, of_key=None):
        windows = audited_metrics(f"C:\\Photos\\{name}")
        assert all(windows[photo] for photo in FACE_PHOTOS), windows
        linux_program = os.path.join(self.linux_build, "orvane")
        if not os.path.exists(linux_program):
            print("  (no Linux build to compare with: metrics checked for presence only)")
            return
        shoot = os.path.join(self.scratch, "linux-" + name)
        shutil.copytree(folder, shoot)
        home = os.path.join(self.scratch, "linux-home")
        self.server.stop()  # the port is the Linux program's now
        linux = Server([linux_program, "--headless"],
                       dict(os.environ, LOCALAPPDATA=home, TMPDIR=self.scratch, ORVANE_MODEL_HOST="http://127.0.0.1:9"),
                       self.linux_build)
        try:
            answer_json("POST", "/api/projects", {"project_name": name, "source_directory": shoot})
            expected = audited_metrics(shoot)
        finally:
            linux.stop()
            self.server = Server(["wine", os.path.join(self.windows_build, "orvane.exe"), "--headless"],
                                 self.environment, self.windows_build)
        print(f"  {name}, Linux:", json.dumps(expected, sort_keys=True))
        print(f"  {name}, Windows:", json.dumps(windows, sort_keys=True))
        found = differences(expected, windows, tolerance, of_key=of_key)
        assert not found, found


def main():
    started = time.monotonic()
    rules = WindowsRules(*sys.argv[1:4])
    passed = failed = 0
    try:
        # In the order written: later cases use the project an earlier one created.
        for name in [n for n in vars(WindowsRules) if n.startswith("test_")]:
            try:
                getattr(rules, name)()
                passed += 1
                print(f"PASS {name}")
            except Exception as failure:  # a failed case is reported and the rest go on
                failed += 1
                print(f"FAIL {name}: {failure}")
                if rules.server.process.poll() is not None:
                    print(f"  the server ended ({rules.server.process.returncode}): {rules.server.printed()}")
    finally:
        rules.close()
    print(f"The tests under Wine took {time.monotonic() - started:.0f} s.")
    print(f"windows: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
