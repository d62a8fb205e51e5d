"""An X display with a window manager, and Orvane started on it the way a user starts it.

The display is Xvfb on a number it picks itself (-displayfd), so tests never share one;
openbox honours the maximised state and turns `wmctrl -c` into the close request that
raises the window's closing event. Every Orvane run gets its own LOCALAPPDATA and TMPDIR.
"""
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
PORT = 8010
ORIGIN = f"http://127.0.0.1:{PORT}"


def wait_for(condition, timeout, what):
    """Polls `condition` until it answers something true, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def port_is_free():
    """True when nothing listens on the port. A bind test would not do: the server sets
    SO_REUSEPORT, so its connections in TIME_WAIT refuse a plain bind for a minute."""
    with socket.socket() as probe:
        probe.settimeout(2)
        return probe.connect_ex(("127.0.0.1", PORT)) != 0


class Desktop:
    def __init__(self, root: Path):
        self.root = root
        self._log = open(root / "x-session.log", "wb")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
             "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=self._log, stderr=self._log)
        os.close(write_end)
        number = self._read_display_number(read_end)
        self.env = {key: value for key, value in os.environ.items() if key != "WAYLAND_DISPLAY"}
        self.env["DISPLAY"] = f":{number}"
        self.wm = self._start_window_manager()
        # Openbox takes several seconds to answer when the machine is busy building and testing.
        wait_for(self._window_manager_answers, 30, "the window manager")

    def _start_window_manager(self):
        return subprocess.Popen(["openbox"], env=self.env, stdout=self._log, stderr=self._log)

    def _window_manager_answers(self):
        # Xvfb names its display a moment before it takes connections; an openbox started in
        # that moment ends at once, and is started again.
        if self.wm.poll() is not None:
            self.wm = self._start_window_manager()
        return self.succeeds("wmctrl", "-m")

    def _read_display_number(self, read_end):
        text = b""
        deadline = time.monotonic() + 10
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                raise AssertionError("Xvfb did not start")
            text += chunk
        os.close(read_end)
        return int(text)

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._log.close()

    # X tools

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=20)

    def succeeds(self, *command):
        return self.run(*command).returncode == 0

    def output(self, *command):
        done = self.run(*command)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout

    def windows_titled(self, title):
        """Ids of the visible windows whose title is exactly `title`."""
        done = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$")
        return [int(line) for line in done.stdout.split()]

    def geometry(self, window):
        """Position on the screen and size of a window's own area, without decorations."""
        info = self.output("xwininfo", "-id", str(window))
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def size(self, window):
        return self.geometry(window)[2:]

    def property(self, window, name):
        target = ["-root"] if window is None else ["-id", str(window)]
        return self.output("xprop", *target, name)

    def numbers(self, window, name):
        return [int(n) for n in re.findall(r"-?\d+", self.property(window, name).split("=", 1)[1])]

    def click(self, x, y):
        self.output("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def keys(self, *keys):
        """Types `keys` into the window that has the focus."""
        self.output("xdotool", "key", "--clearmodifiers", *keys)

    def visible_toplevels(self):
        """The windows shown directly on the screen: frames, dialogs, menus."""
        done = self.run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "")
        return set(done.stdout.split())

    def press_in(self, window, keys):
        """Gives `window` the focus, as a click would, and types `keys` into it."""
        self.output("xdotool", "windowactivate", "--sync", str(window))
        self.keys(keys)

    def pixel(self, x, y):
        text = self.output("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        return re.search(r"#[0-9A-F]{6}", text).group(0)

    def colour_count(self, window):
        return int(self.output("import", "-window", str(window), "-format", "%k", "info:"))

    def screenshot(self, path: Path):
        path.parent.mkdir(parents=True, exist_ok=True)
        self.output("import", "-window", "root", str(path))


class Orvane:
    """One run of the real executable on the desktop, with files of its own."""

    def __init__(self, executable, desktop: Desktop, root: Path, settings: bytes | None = None,
                 environment: dict | None = None, descriptors: dict | None = None, arguments: list | None = None):
        """`descriptors` maps descriptor numbers of the new process to open ones of this one."""
        self.desktop = desktop
        self.root = root
        self.settings_file = root / "appdata" / "Orvane" / "settings.json"
        self.settings_file.parent.mkdir(parents=True)
        (root / "tmp").mkdir()
        if settings is not None:
            self.settings_file.write_bytes(settings)
        env = dict(desktop.env, LOCALAPPDATA=str(root / "appdata"), TMPDIR=str(root / "tmp"),
                   NO_AT_BRIDGE="1", WEBKIT_DISABLE_COMPOSITING_MODE="1", **(environment or {}))
        self.stdout_path, self.stderr_path = root / "stdout.txt", root / "stderr.txt"
        command = [str(executable), *(arguments or [])]
        if descriptors:
            moves = " ".join(f"{target}<&{source} {source}<&-" for target, source in descriptors.items())
            command = ["sh", "-c", f'exec "$0" {moves}', str(executable)]
        with open(self.stdout_path, "wb") as stdout, open(self.stderr_path, "wb") as stderr:
            # A session of its own, so that cleaning up can reach the web view's helpers too.
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                            stderr=stderr, start_new_session=True,
                                            pass_fds=tuple((descriptors or {}).values()))

    def output(self):
        return self.stdout_path.read_text(errors="replace")

    def report(self):
        return (f"--- Orvane's standard output:\n{self.output()}"
                f"--- its standard error:\n{self.stderr_path.read_text(errors='replace')}")

    def window(self, title="Orvane", timeout=30):
        return wait_for(lambda: self.desktop.windows_titled(title) or self.check_running(), timeout,
                        f"a window titled {title!r}")[0]

    def check_running(self):
        """Fails when the process has ended; answers nothing otherwise."""
        if self.process.poll() is not None:
            raise AssertionError(f"Orvane ended with status {self.process.returncode}")
        return None

    def request_close(self):
        self.desktop.output("wmctrl", "-F", "-c", "Orvane")

    def exit_status(self, timeout=15, asked=False):
        """Waits for the process to end. Unless the question has been `asked` already, a
        confirmation dialog appearing instead fails at once."""
        def ended():
            if not asked and self.desktop.windows_titled("Confirm Exit"):
                raise AssertionError("the Confirm Exit dialog appeared")
            return self.process.poll() is not None
        wait_for(ended, timeout, "Orvane to end")
        return self.process.returncode

    def is_running(self):
        return self.process.poll() is None

    def api(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(ORIGIN + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, json.loads(answer.read() or b"null")

    def listens(self):
        sockets = subprocess.run(["ss", "-ltnp"], capture_output=True, text=True).stdout
        return f"pid={self.process.pid}," in sockets

    def answers(self):
        """Whether the server answers now, whatever it answers."""
        self.check_running()
        try:
            self.api("GET", "/api/settings")
        except urllib.error.HTTPError:
            return True
        except OSError:
            return False
        return True

    def wait_served_or_refused(self):
        """True once the server answers, false when it reports that it could not bind."""
        def decided():
            if "ERROR: could not bind" in self.output():
                return "refused"
            return self.answers() and "served"
        return wait_for(decided, 15, "the server to answer or fail") == "served"

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class Session:
    """A desktop plus the Orvane runs of one test, all removed at the end."""

    def __init__(self, executable, screenshots: Path):
        self.executable = executable
        self.screenshots = screenshots
        self.root = Path(tempfile.mkdtemp(prefix="orvane-desktop-"))
        self.desktop = Desktop(self.root)
        self.runs = []

    def start(self, settings: bytes | None = None, environment: dict | None = None, need_port=True,
              descriptors: dict | None = None, arguments: list | None = None):
        """Starts Orvane. When it `need_port`, waits until it serves there, starting it again
        while the port cannot be bound: connections that other programs left in TIME_WAIT
        refuse the bind for up to a minute."""
        deadline = time.monotonic() + 90
        while True:
            if need_port:
                self._wait_port_free()
            run = Orvane(self.executable, self.desktop, self.root / f"run-{len(self.runs)}", settings,
                         environment, descriptors, arguments)
            self.runs.append(run)
            if not need_port or run.wait_served_or_refused():
                return run
            run.stop()
            if time.monotonic() > deadline:
                raise AssertionError(f"port {PORT} stayed unavailable\n{run.report()}")
            time.sleep(2)

    def _wait_port_free(self):
        try:
            wait_for(port_is_free, 30, f"port {PORT} to be free")
        except AssertionError as failure:
            holders = subprocess.run(["ss", "-tanp", f"sport = :{PORT} or dport = :{PORT}"],
                                     capture_output=True, text=True)
            raise AssertionError(f"{failure}; held by:\n{holders.stdout}") from None

    def close(self):
        for run in self.runs:
            run.stop()
        self.desktop.close()
        shutil.rmtree(self.root, ignore_errors=True)
