// Undo and redo of the person's changes in one open project. A change is done, undone and
// done again through the same requests that made it (lib/workspace/changes.ts), so undoing
// works with auto-sync on or off and leaves alone what the backend's jobs stored meanwhile.
// A change whose request the backend refuses is put back on the page by the sync engine;
// here it leaves the history (a refused first change), or returns to the list it came from
// (a refused undo or redo).

// Called when the backend refused one of the change's requests; may be called once per request.
export type Refused = () => void;

export interface Change {
  // Makes the change on the page and sends it; false when there is nothing to change.
  do(refused: Refused): boolean;
  undo(refused: Refused): void;
  // What undoing (or doing again) did, in words, and the photo it is about, when one.
  describe(undone: boolean): string;
  readonly photo?: number;
}

// At least this many steps can be undone.
export const HISTORY_STEPS = 250;

export class History {
  canUndo = $state(false);
  canRedo = $state(false);

  private done: Change[] = [];
  private undone: Change[] = [];

  // Makes the change and keeps it for undoing; false when it changed nothing.
  run(change: Change): boolean {
    if (!change.do(() => this.forget(change))) return false;
    this.done.push(change);
    if (this.done.length > HISTORY_STEPS) this.done.shift();
    this.undone = [];
    this.update();
    return true;
  }

  // The change undone; null when there was none.
  undo(): Change | null {
    const change = this.done.pop();
    if (!change) return null;
    this.undone.push(change);
    this.update();
    change.undo(() => this.moveBack(change, this.undone, this.done));
    return change;
  }

  redo(): Change | null {
    const change = this.undone.pop();
    if (!change) return null;
    this.done.push(change);
    this.update();
    change.do(() => this.moveBack(change, this.done, this.undone));
    return change;
  }

  // Undoes this change when it is still the latest one (a toast's Undo button).
  undoLatest(change: Change): Change | null {
    return this.done.at(-1) === change ? this.undo() : null;
  }

  private forget(change: Change) {
    this.done = this.done.filter((other) => other !== change);
    this.undone = this.undone.filter((other) => other !== change);
    this.update();
  }

  private moveBack(change: Change, from: Change[], to: Change[]) {
    const at = from.lastIndexOf(change);
    if (at < 0) return;
    from.splice(at, 1);
    to.push(change);
    this.update();
  }

  private update() {
    this.canUndo = this.done.length > 0;
    this.canRedo = this.undone.length > 0;
  }
}
