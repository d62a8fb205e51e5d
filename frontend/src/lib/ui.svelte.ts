// Dialogs that any screen can open, and full screen.
class Ui {
  settingsOpen = $state(false);
  tourOpen = $state(false);
  // The loupe or the compare view alone, without the bars around them.
  fullScreen = $state(false);

  // The browser's (or the window's) full screen follows along where it is allowed; the
  // bars go either way.
  setFullScreen(on: boolean) {
    this.fullScreen = on;
    if (on && !document.fullscreenElement) document.documentElement.requestFullscreen?.().catch(() => undefined);
    if (!on && document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
  }
}

export const ui = new Ui();
