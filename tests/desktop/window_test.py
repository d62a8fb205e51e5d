"""Drives the real Orvane executable on a virtual display the way a user would.

    window_test.py --executable PATH --screenshots DIR SCENARIO
"""
import argparse
import http.server
import json
import os
import re
import shutil
import sys
import threading
import time
import traceback
from pathlib import Path

from desktop_session import PORT, Session, wait_for

ERROR_LINE = "Error during window close confirmation check: "
WARNING_LINE = "Warning: Failed to read active project settings: "
FIXTURE_PHOTO = Path(__file__).resolve().parents[1] / "fixtures" / "faces" / "coffee.jpg"


def settings_text(**fields):
    return json.dumps(fields).encode()


def wait_painted(desktop, window):
    """Waits until the web view shows more than a blank area, and for it to settle."""
    wait_for(lambda: desktop.colour_count(window) > 8, 30, "the page to be painted")
    time.sleep(1)


def window_opens_maximised(session):
    """The window's title, maximised state, sizes and first page; closing it ends the process."""
    desktop = session.desktop
    app = session.start()
    window = app.window()

    state = desktop.property(window, "_NET_WM_STATE")
    assert "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state, state
    # Maximised: the window and its frame fill the work area exactly.
    work_x, work_y, work_width, work_height = desktop.numbers(None, "_NET_WORKAREA")[:4]
    left, right, top, bottom = desktop.numbers(window, "_NET_FRAME_EXTENTS")
    x, y, width, height = desktop.geometry(window)
    assert (x - left, y - top, width + left + right, height + top + bottom) == \
        (work_x, work_y, work_width, work_height), (desktop.geometry(window), work_width, work_height)
    hints = desktop.property(window, "WM_NORMAL_HINTS")
    assert "program specified minimum size: 1024 by 768" in hints, hints

    wait_painted(desktop, window)
    desktop.screenshot(session.screenshots / "window.png")

    desktop.output("wmctrl", "-i", "-r", str(window), "-b", "remove,maximized_vert,maximized_horz")
    wait_for(lambda: desktop.size(window) == (1280, 800), 10, "the normal size 1280 by 800")
    desktop.output("xdotool", "windowsize", "--sync", str(window), "600", "400")
    wait_for(lambda: desktop.size(window) == (1024, 768), 10, "the minimum size 1024 by 768")

    app.request_close()
    assert app.exit_status() == 0, app.report()


# Settings files that let the window close without a question, and what it prints then.
CLOSES_WITHOUT_QUESTION = [
    ("no settings file", None, None),
    ("no active project", settings_text(active_project_path=None, theme="dark"), None),
    ("empty active project", settings_text(active_project_path=""), None),
    ("not JSON", b'{"active_project_path": "/photos",', re.escape(WARNING_LINE) + r"\S"),
    ("a value of the wrong kind", settings_text(active_project_path=5, theme="dark"),
     re.escape(WARNING_LINE) + r"'active_project_path' did not fit"),
    # Settings that are no settings at all are set aside, and the defaults have no project.
    ("not an object", b'["/photos"]', re.escape(WARNING_LINE) + r"the file does not hold a JSON object"),
    ("not UTF-8", b'{"active_project_path": "/ph\xffotos"}', re.escape(WARNING_LINE) + r"'utf-8' codec"),
]


def closes_without_question(session):
    for case, settings, printed in CLOSES_WITHOUT_QUESTION:
        app = session.start(settings)
        app.window()
        app.request_close()
        status = app.exit_status()
        assert status == 0, f"{case}: status {status}\n{app.report()}"
        output = app.output()
        if printed:
            assert re.search(printed, output), f"{case}: nothing printed like {printed!r}\n{app.report()}"
        for line in (ERROR_LINE, WARNING_LINE):
            assert line not in output or (printed and printed.startswith(re.escape(line))), \
                f"{case}: {line!r} printed\n{app.report()}"


def dialog_of(app, window):
    dialog = app.window("Confirm Exit", timeout=10)
    assert f"window id # {hex(window)}" in app.desktop.property(dialog, "WM_TRANSIENT_FOR"), \
        "the dialog does not belong to the window"
    assert "_NET_WM_STATE_MODAL" in app.desktop.property(dialog, "_NET_WM_STATE"), "the dialog is not modal"
    return dialog


def assert_kept_open(app, window):
    wait_for(lambda: not app.desktop.windows_titled("Confirm Exit"), 10, "the dialog to go")
    time.sleep(1)
    assert app.is_running(), app.report()
    assert app.desktop.windows_titled("Orvane") == [window]


def confirm_exit(session):
    """A project created while the window is open makes every close attempt ask."""
    desktop = session.desktop
    app = session.start()
    window = app.window()
    wait_painted(desktop, window)
    photos = app.root / "wedding"
    photos.mkdir()
    shutil.copy(FIXTURE_PHOTO, photos / "frame.jpg")  # a folder without a photo makes no project
    status, _ = app.api("POST", "/api/projects", {"project_name": "Wedding", "source_directory": str(photos)})
    assert status == 200

    app.request_close()
    dialog = dialog_of(app, window)
    desktop.screenshot(session.screenshots / "confirm_exit.png")
    # A second request while the question is open asks nothing more.
    app.request_close()
    time.sleep(1)
    assert desktop.windows_titled("Confirm Exit") == [dialog]
    desktop.press_in(dialog, "alt+n")
    assert_kept_open(app, window)

    app.request_close()
    dialog_of(app, window)
    desktop.output("wmctrl", "-F", "-c", "Confirm Exit")
    assert_kept_open(app, window)

    app.request_close()
    desktop.press_in(dialog_of(app, window), "alt+y")
    assert app.exit_status(asked=True) == 0, app.report()
    assert ERROR_LINE not in app.output(), app.report()


# Requests of the web UI that clear the active project.
CLEARING_REQUESTS = [("POST", "/api/projects/close", None), ("PUT", "/api/settings", {"theme": "dark"})]


def cleared_project_closes(session):
    """Clearing the active project while the window is open lets the next close attempt go
    through without a question."""
    for clear in CLEARING_REQUESTS:
        app = session.start(settings_text(active_project_path="/photos/wedding"))
        window = app.window()
        app.request_close()
        session.desktop.press_in(dialog_of(app, window), "alt+n")
        assert_kept_open(app, window)
        status, _ = app.api(*clear)
        assert status == 200, clear
        app.request_close()
        assert app.exit_status() == 0, f"after {clear}: {app.report()}"


class StandInServer(http.server.ThreadingHTTPServer):
    """Answers on a port with fixed pages and records the paths asked for."""

    def __init__(self, port, pages):
        self.pages = pages
        self.asked = []
        self.fetch_sites = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(handler):
                self.asked.append(handler.path)
                self.fetch_sites[handler.path] = handler.headers.get("Sec-Fetch-Site")
                page = self.pages.get(handler.path, "<!DOCTYPE html><body>elsewhere</body>").encode()
                handler.send_response(200)
                handler.send_header("Content-Type", "text/html")
                handler.send_header("Content-Length", str(len(page)))
                handler.end_headers()
                handler.wfile.write(page)

            def log_message(handler, *args):
                pass

        super().__init__(("127.0.0.1", port), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def server_bind(self):
        # Connections of an earlier run in TIME_WAIT refuse the bind for up to a minute.
        wait_for(self._try_bind, 90, f"port {self.server_address[1]} to be bound")

    def _try_bind(self):
        try:
            super().server_bind()
        except OSError:
            return False
        return True

    def close(self):
        self.shutdown()
        self.server_close()


GREEN, YELLOW, BLUE = "#00FF00", "#FFFF00", "#0000FF"
FIELD = "display:block;width:50%;height:20vh;font-size:40px"
EDITING_PAGE = f"""<!DOCTYPE html><body style="margin:0;background:{YELLOW}">
    <input id="copied" value="copied text" style="{FIELD}">
    <input style="{FIELD}" oninput="if (this.value === document.getElementById('copied').value)
        document.body.style.background = '{BLUE}'"></body>"""


def web_view_on_a_taken_port(session):
    """With the port held by another server the window opens on whatever answers there, and
    behaves as a browser: links to other sites are not followed, links within the site are,
    copy and paste work by keyboard, and the context menu opens."""
    elsewhere = StandInServer(0, {})
    away = f"http://127.0.0.1:{elsewhere.server_address[1]}"
    block = "display:block;height:33vh"
    holder = StandInServer(PORT, {
        "/": f"""<!DOCTYPE html><body style="margin:0;background:{GREEN}">
            <a href="{away}/followed" style="{block}"></a>
            <a href="{away}/new-window" target="_blank" style="{block}"></a>
            <a href="/editing" style="{block}"></a></body>""",
        "/editing": EDITING_PAGE,
    })
    try:
        app = session.start(need_port=False)
        window = app.window()
        wait_for(lambda: "ERROR: could not bind" in app.output(), 10, "the bind failure line")
        desktop = session.desktop
        x, y, width, height = desktop.geometry(window)
        at = lambda share, across=0.5: (x + int(width * across), y + int(height * share))
        colour = lambda: desktop.pixel(*at(0.8, 0.75))
        wait_for(lambda: colour() == GREEN, 30, "the page of the server on the port")
        assert "/" in holder.asked, holder.asked

        for share in (0.15, 0.5):
            desktop.click(*at(share))
            time.sleep(1.5)
            assert elsewhere.asked == [], f"a link to another site was followed: {elsewhere.asked}"
            assert colour() == GREEN
            assert desktop.windows_titled("Orvane") == [window]
        desktop.click(*at(0.85))
        wait_for(lambda: colour() == YELLOW, 15, "the link within the site to be followed")

        desktop.click(*at(0.1, 0.25))
        desktop.keys("ctrl+a", "ctrl+c")
        desktop.click(*at(0.3, 0.25))
        desktop.keys("ctrl+v")
        wait_for(lambda: colour() == BLUE, 10, "the copied text to be pasted")

        before = desktop.visible_toplevels()
        desktop.output("xdotool", "mousemove", "--sync", *map(str, at(0.8, 0.75)), "click", "3")
        wait_for(lambda: desktop.visible_toplevels() - before, 10, "the context menu")
        desktop.keys("Escape")
        wait_for(lambda: desktop.visible_toplevels() == before, 10, "the context menu to close")

        app.request_close()
        assert app.exit_status() == 0, app.report()
    finally:
        holder.close()
        elsewhere.close()


def web_view_names_its_own_origin(session):
    """The server refuses requests that a browser marks as sent by another site; the web
    view marks its first page as typed in ("none") and the page's own images and fetches
    as "same-origin", so the web UI in the window is served."""
    holder = StandInServer(PORT, {
        "/": """<!DOCTYPE html><body><img src="/picture">
            <script>fetch('/data').then(() => fetch('/done'))</script></body>""",
    })
    try:
        app = session.start(need_port=False)
        app.window()
        wait_for(lambda: "/done" in holder.asked, 30, "the page's image and fetches")
        sites = holder.fetch_sites
        assert sites["/"] == "none", sites
        assert sites["/picture"] == "same-origin", sites
        assert sites["/data"] == "same-origin", sites
        app.request_close()
        assert app.exit_status() == 0, app.report()
    finally:
        holder.close()


def worker_mode_opens_nothing(session):
    """Started as a worker of the audit pool, the program serves the pool's pipes and nothing
    else, display or not, and ends when the pool closes its task pipe."""
    tasks_read, tasks_write = os.pipe()
    results_read, results_write = os.pipe()
    app = session.start(environment={"ORVANE_POOL_WORKER": "audit"}, need_port=False,
                        descriptors={3: tasks_read, 4: results_write})
    os.close(tasks_read)
    os.close(results_write)
    time.sleep(3)
    assert app.is_running(), f"the worker ended early\n{app.report()}"
    assert session.desktop.windows_titled("Orvane") == [], "a worker opened a window"
    assert not app.listens(), "a worker listens on a port"
    assert app.output() == "", app.report()
    os.close(tasks_write)
    assert app.exit_status() == 0, app.report()
    os.close(results_read)


def unusable_display_serves_headless(session):
    """A display that cannot be opened leaves the program serving without a window."""
    app = session.start(environment={"DISPLAY": ":65000"})
    wait_for(lambda: "without a window" in app.output() or app.check_running(), 15, "the headless line")
    app.process.terminate()
    assert app.exit_status() == 0, app.report()


def headless_option_opens_no_window(session):
    """--headless serves without a window although the display works."""
    app = session.start(arguments=["--headless"])
    wait_for(lambda: "without a window" in app.output() or app.check_running(), 15, "the headless line")
    time.sleep(3)
    assert session.desktop.windows_titled("Orvane") == [], "--headless opened a window"
    app.process.terminate()
    assert app.exit_status() == 0, app.report()


def folder_argument_opens_its_project(session):
    """A folder on the command line gets a project, and the window opens it: the web UI's
    loading makes it the active project."""
    shoot = session.root / "Shoot"
    shoot.mkdir()
    shutil.copy(FIXTURE_PHOTO, shoot / "frame.jpg")
    app = session.start(arguments=[str(shoot / "frame.jpg")])
    window = app.window()
    folder = os.path.realpath(shoot)
    wait_for(lambda: app.api("GET", "/api/settings")[1].get("active_project_path") == folder, 30,
             "the project opened in the window")
    app.request_close()
    desktop = session.desktop
    desktop.press_in(dialog_of(app, window), "alt+y")
    assert app.exit_status(asked=True) == 0, app.report()


SCENARIOS = {scenario.__name__: scenario for scenario in (
    window_opens_maximised, closes_without_question, confirm_exit, cleared_project_closes,
    web_view_on_a_taken_port, web_view_names_its_own_origin, worker_mode_opens_nothing,
    unusable_display_serves_headless, headless_option_opens_no_window, folder_argument_opens_its_project)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--executable", required=True)
    parser.add_argument("--screenshots", required=True, type=Path)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    arguments = parser.parse_args()
    session = Session(arguments.executable, arguments.screenshots)
    try:
        SCENARIOS[arguments.scenario](session)
    except AssertionError:
        traceback.print_exc()
        return 1
    finally:
        session.close()
    print(f"{arguments.scenario}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
