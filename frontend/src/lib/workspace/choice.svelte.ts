// Where the person is among the shown photos: the photo under the cursor, the photos chosen
// together (the multi-selection), and the photo a Shift run starts from. It knows the shown
// order and nothing of the photos themselves.
export class Choice {
  cursor = $state(-1);
  chosen = $state.raw<Set<number>>(new Set());
  private anchor = -1;
  private visible: Int32Array = new Int32Array();
  private positions: Int32Array = new Int32Array();

  // Takes a new shown order of photos out of `size`. The cursor stays on its photo when that
  // is still shown, or takes the photo now at its place (the first one after a view that
  // showed none); chosen photos no longer shown drop out.
  show(visible: Int32Array, size: number) {
    const position = this.positionOf(this.cursor);
    const positions = new Int32Array(size).fill(-1);
    visible.forEach((index, at) => (positions[index] = at));
    this.visible = visible;
    this.positions = positions;
    const chosen = new Set([...this.chosen].filter((index) => positions[index] >= 0));
    if (this.cursor < 0 || positions[this.cursor] < 0) {
      const replacement = visible[Math.min(Math.max(position, 0), visible.length - 1)] ?? -1;
      this.cursor = replacement;
      this.anchor = replacement;
      if (replacement >= 0 && chosen.size === 0) chosen.add(replacement);
    }
    this.chosen = chosen;
  }

  positionOf(index: number): number {
    return index >= 0 && index < this.positions.length ? this.positions[index] : -1;
  }

  moveTo(index: number, extend = false) {
    this.cursor = index;
    if (index < 0) {
      this.chosen = new Set();
      return;
    }
    if (extend && this.anchor >= 0) {
      this.chosen = this.range(this.anchor, index);
    } else {
      this.anchor = index;
      this.chosen = new Set([index]);
    }
  }

  moveBy(delta: number, extend = false) {
    if (this.visible.length === 0) return;
    const position = Math.max(0, this.positionOf(this.cursor));
    const next = Math.min(this.visible.length - 1, Math.max(0, position + delta));
    this.moveTo(this.visible[next], extend);
  }

  moveToEdge(last: boolean, extend = false) {
    if (this.visible.length === 0) return;
    this.moveTo(this.visible[last ? this.visible.length - 1 : 0], extend);
  }

  // A click: alone it chooses one photo, with Shift a run from the last one clicked, with
  // Ctrl/Cmd it adds or takes away one photo.
  click(index: number, modifiers: { shift: boolean; toggle: boolean }) {
    if (modifiers.shift && this.anchor >= 0) {
      const run = this.range(this.anchor, index);
      if (modifiers.toggle) this.chosen.forEach((chosen) => run.add(chosen));
      this.cursor = index;
      this.chosen = run;
    } else if (modifiers.toggle) {
      const chosen = new Set(this.chosen);
      if (chosen.has(index) && chosen.size > 1) chosen.delete(index);
      else chosen.add(index);
      this.chosen = chosen;
      this.cursor = index;
      this.anchor = index;
    } else {
      this.moveTo(index);
    }
  }

  chooseAll() {
    this.chosen = new Set(this.visible);
  }

  clearChoice() {
    if (this.cursor >= 0) this.moveTo(this.cursor);
  }

  // The photos a mark applies to, in shown order: the multi-selection, or the photo under
  // the cursor.
  targets(): number[] {
    if (this.chosen.size > 1) {
      return [...this.chosen].sort((a, b) => this.positionOf(a) - this.positionOf(b));
    }
    return this.cursor >= 0 ? [this.cursor] : [];
  }

  // Every shown photo from one to the other, both included, whichever comes first.
  private range(from: number, to: number): Set<number> {
    const a = this.positionOf(from);
    const b = this.positionOf(to);
    if (a < 0 || b < 0) return new Set([to]);
    const [start, end] = a <= b ? [a, b] : [b, a];
    return new Set(this.visible.subarray(start, end + 1));
  }
}
