// The parts of a photo's markup that every view shows alike: its stars, the audit's signs
// and the notice of a file that cannot be shown. The grid's cells, written by hand, and the
// components (through attachments) write them with these same functions, which change only
// what differs, so a cell reused for another photo makes no new nodes for them. Classes stay
// with each writer: a component's scoped styles hang on the classes of its template.
import { t, tn } from '../i18n/i18n.svelte';
import type { Warning } from './warnings';

export function setAttribute(target: Element, name: string, value: string | null) {
  if (target.getAttribute(name) === value) return;
  if (value === null) target.removeAttribute(name);
  else target.setAttribute(name, value);
}

// The element's words, in one text node kept for its whole life: changing its data makes
// none of the new nodes (and the garbage) that setting `textContent` makes each time.
export function setWords(target: Element, text: string) {
  const node = target.firstChild instanceof Text ? target.firstChild : target.insertBefore(new Text(''), target.firstChild);
  if (node.data !== text) node.data = text;
}

// Gives an element its spoken name and the same words as its tooltip.
export function setLabel(target: Element, text: string) {
  setAttribute(target, 'aria-label', text);
  setAttribute(target, 'title', text);
}

// So many stars (1 to 5); the writer leaves the element out for none.
export function writeStars(target: HTMLElement, stars: number) {
  setAttribute(target, 'role', 'img');
  setAttribute(target, 'data-testid', 'stars');
  setAttribute(target, 'data-stars', String(stars));
  setLabel(target, tn('rating.stars', stars));
  setWords(target, '★'.repeat(stars));
}

// One sign of the audit: its icon, named by its text; `spelled` writes the text beside the
// icon instead of in a tooltip.
export function writeSign(target: HTMLElement, warning: Warning, spelled = false) {
  setAttribute(target, 'data-badge', warning.id);
  setAttribute(target, 'role', spelled ? null : 'img');
  setAttribute(target, 'aria-label', spelled ? null : warning.text);
  setAttribute(target, 'title', spelled ? null : warning.text);
  setWords(target, spelled ? `${warning.icon} ${warning.text}` : warning.icon);
}

// A photo whose thumbnail cannot be made: a warning sign and the words, the reason in the
// tooltip. Its two parts are made once and kept.
export function writeUnreadable(target: HTMLElement, error: string) {
  if (target.childElementCount !== 2) {
    const sign = document.createElement('span');
    sign.setAttribute('aria-hidden', 'true');
    sign.textContent = '⚠';
    target.replaceChildren(sign, document.createElement('span'));
  }
  setAttribute(target, 'title', error);
  setWords(target.lastElementChild!, t('photo.unreadable'));
}
