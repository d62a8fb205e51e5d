import { describe, expect, it } from 'vitest';
import { Choice } from './choice.svelte';

// Ten photos shown in an order that is not their index order, as after a sort or a filter.
const SHOWN = Int32Array.from([7, 2, 9, 4, 0, 5, 8, 1]);

function choiceOf(shown = SHOWN, size = 10): Choice {
  const choice = new Choice();
  choice.show(shown, size);
  return choice;
}

const chosen = (choice: Choice) => [...choice.chosen].sort((a, b) => choice.positionOf(a) - choice.positionOf(b));

describe('Choice', () => {
  it('puts the cursor on the first photo of a view that follows one that showed none', () => {
    const choice = choiceOf();
    choice.moveTo(4);
    choice.show(new Int32Array(), 10);
    expect(choice.cursor).toBe(-1);
    choice.show(Int32Array.from([5, 8, 1]), 10);
    expect([choice.cursor, chosen(choice)]).toEqual([5, [5]]);
  });

  it('chooses with Shift every shown photo from the one clicked before to the one clicked, both included', () => {
    const cases: { first: number; shifted: number; expected: number[] }[] = [
      { first: 9, shifted: 5, expected: [9, 4, 0, 5] },
      { first: 5, shifted: 9, expected: [9, 4, 0, 5] },
      { first: 7, shifted: 1, expected: [...SHOWN] },
      { first: 4, shifted: 4, expected: [4] },
      { first: 2, shifted: 9, expected: [2, 9] },
    ];
    for (const { first, shifted, expected } of cases) {
      const choice = choiceOf();
      choice.click(first, { shift: false, toggle: false });
      choice.click(shifted, { shift: true, toggle: false });
      expect(chosen(choice), `${first} then Shift ${shifted}`).toEqual(expected);
      expect(choice.cursor).toBe(shifted);
      expect(choice.targets()).toEqual(expected.length > 1 ? expected : [shifted]);
    }
  });

  it('runs a second Shift-click from the same start, and Ctrl with Shift adds the run to what was chosen', () => {
    const choice = choiceOf();
    choice.click(4, { shift: false, toggle: false });
    choice.click(8, { shift: true, toggle: false });
    choice.click(2, { shift: true, toggle: false });
    expect(chosen(choice)).toEqual([2, 9, 4]);

    choice.click(1, { shift: false, toggle: true });
    choice.click(8, { shift: true, toggle: true });
    expect(chosen(choice)).toEqual([2, 9, 4, 8, 1]);
  });

  it('extends with the keyboard from where the run began, and Ctrl-click takes one photo out', () => {
    const choice = choiceOf();
    choice.moveTo(0);
    choice.moveBy(2, true);
    expect(chosen(choice)).toEqual([0, 5, 8]);
    choice.moveToEdge(false, true);
    expect(chosen(choice)).toEqual([7, 2, 9, 4, 0]);
    choice.click(9, { shift: false, toggle: true });
    expect(chosen(choice)).toEqual([7, 2, 4, 0]);
  });

  it('keeps the cursor on its photo through a new order, or gives it the photo now at its place', () => {
    const choice = choiceOf();
    choice.click(9, { shift: false, toggle: false });
    choice.click(0, { shift: true, toggle: false });
    choice.show(Int32Array.from([0, 9, 3]), 10);
    expect(choice.cursor).toBe(0);
    expect(chosen(choice)).toEqual([0, 9]);

    choice.moveTo(9);
    choice.show(Int32Array.from([0, 3, 6]), 10);
    expect(choice.cursor).toBe(3);
    expect(chosen(choice)).toEqual([3]);

    choice.show(new Int32Array(), 10);
    expect(choice.cursor).toBe(-1);
    expect(choice.targets()).toEqual([]);
  });
});
