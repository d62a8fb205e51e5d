const SQUARE_KEY = 'orvane.squareThumbnails';

// Dialogs that any screen can open, full screen, and how the grid crops its thumbnails
// (a preference of this browser, like the thumbnail size).
class Ui {
  // The whole photo letterboxed in its cell, or a square crop of its middle.
  squareThumbnails = $state(localStorage.getItem(SQUARE_KEY) === 'true');

  setSquareThumbnails(on: boolean) {
    this.squareThumbnails = on;
    localStorage.setItem(SQUARE_KEY, String(on));
  }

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
