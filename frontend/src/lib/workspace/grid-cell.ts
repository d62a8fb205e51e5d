// One cell of the thumbnail grid, written to the page by hand. The grid reuses its cells as
// rows scroll in and out, so a cell takes a new photo every few frames; here it changes only
// the attributes, texts and image that differ, and adds a badge's element only while the
// badge is shown. (A component per cell re-ran its whole reactive graph for each photo
// scrolled past: most of the script time of every frame.)
import { BEST_SHOT_SIGN } from '../analysis/quality';
import { t } from '../i18n/i18n.svelte';
import { GRID_SIZE } from '../thumbnail-sizes';
import type { AlbumDot, CellContent } from './cell-content';
import { holdBack } from './hold-back';
import { statusKey } from './photo-table';
import { setAttribute, setWords, writeSign, writeStars, writeUnreadable } from './photo-signs';
import { thumbnails, type ThumbnailResult } from './thumbnails';
import type { Warning } from './warnings';

// A cell that shows its photo for fewer frames than this is being scrolled past: at a
// screen a frame a photo stays in the page (its screen and one above and below) for three
// to six frames, the more the larger the thumbnails. It asks for no thumbnail; at wheel
// speed a photo stays for dozens of frames and still arrives before it comes on screen.
const SCROLL_PAST_FRAMES = 7;

export interface CellActions {
  click(index: number, event: MouseEvent): void;
  open(index: number): void;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className = ''): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  return made;
}

function dotsKey(dots: AlbumDot[]): string {
  return dots.map((dot) => `${dot.album}\u0000${dot.color}`).join('\u0001');
}

function warningsKey(warnings: Warning[]): string {
  return warnings.map((warning) => `${warning.id}\u0000${warning.text}`).join('\u0001');
}

export class GridCell {
  readonly element = element('div');
  private readonly image = element('img');
  private readonly failed = element('div', 'thumb-failed');
  private readonly badge = element('span');
  private readonly best = element('span', 'best');
  private readonly pair = element('span', 'pair');
  private readonly foot = element('div', 'foot');
  private readonly dots = element('span', 'dots');
  private readonly stars = element('span', 'stars');
  private readonly signs = element('span', 'signs');
  private readonly name = element('span', 'name');
  // The optional parts in the order they are painted, each one over the ones before.
  private readonly layers = [this.failed, this.badge, this.best, this.pair, this.foot];

  private index = -1;
  private file = '';
  private result: ThumbnailResult | null = null;
  private cancelImage = () => {};
  private shownDots = '';
  private shownWarnings = '';

  constructor(actions: CellActions) {
    const cell = this.element;
    cell.setAttribute('role', 'gridcell');
    cell.tabIndex = -1;
    cell.addEventListener('click', (event) => actions.click(this.index, event));
    cell.addEventListener('dblclick', () => actions.open(this.index));
    this.image.draggable = false;
    this.image.decoding = 'async';
    this.image.hidden = true;
    this.best.textContent = BEST_SHOT_SIGN;
    this.pair.dataset.testid = 'pair-badge';
    this.foot.append(this.dots, this.signs, this.name);
    cell.append(this.image, this.foot);
  }

  show(content: CellContent) {
    const cell = this.element;
    this.index = content.index;
    let className = `cell ${content.status}`;
    if (content.cursor) className += ' cursor';
    if (content.chosen) className += ' chosen';
    if (cell.className !== className) cell.className = className;
    setAttribute(cell, 'id', `photo-${content.index}`);
    setAttribute(cell, 'aria-selected', String(content.selected));
    setAttribute(cell, 'aria-label', `${content.name}, ${t(statusKey(content.status))}`);
    setAttribute(cell, 'data-path', content.path);
    setAttribute(cell, 'data-status', content.status);
    setAttribute(this.image, 'alt', content.name);
    if (this.image.style.objectFit !== content.fit) this.image.style.objectFit = content.fit;
    if (content.file !== this.file) this.load(content.file);
    this.paintImage();
    this.showBadges(content);
    this.showFoot(content);
  }

  // Stops waiting for a thumbnail: the cell leaves the page.
  destroy() {
    this.cancelImage();
  }

  private load(file: string) {
    this.cancelImage();
    this.file = file;
    this.result = null;
    let loading = true;
    const delay = thumbnails.has(file, GRID_SIZE) ? 0 : SCROLL_PAST_FRAMES;
    this.cancelImage = holdBack(delay, () =>
      thumbnails.load(file, GRID_SIZE, (result) => {
        this.result = result;
        // An image at hand is painted with the rest of the cell, in one go.
        if (!loading) this.paintImage();
      }),
    );
    loading = false;
  }

  private paintImage() {
    const result = this.result;
    const url = result && 'url' in result ? result.url : null;
    setAttribute(this.image, 'src', url);
    if (this.image.hidden !== !url) this.image.hidden = !url;
    const error = result && 'error' in result ? result.error : null;
    if (error !== null) writeUnreadable(this.failed, error);
    this.place(this.failed, error !== null);
  }

  private showBadges(content: CellContent) {
    const marked = content.status === 'selected' || content.status === 'ignored';
    if (marked) {
      const pick = content.status === 'selected';
      const className = pick ? 'badge pick' : 'badge reject';
      if (this.badge.className !== className) this.badge.className = className;
      setAttribute(this.badge, 'title', t(pick ? 'status.selected' : 'status.ignored'));
      setWords(this.badge, pick ? '✓' : '✕');
    }
    this.place(this.badge, marked);
    if (content.best) setAttribute(this.best, 'title', t('photo.bestShot'));
    this.place(this.best, content.best);
    if (content.paired) {
      setAttribute(this.pair, 'title', t('photo.pairHint'));
      setWords(this.pair, t('photo.pair'));
    }
    this.place(this.pair, content.paired);
  }

  private showFoot(content: CellContent) {
    const dots = dotsKey(content.dots);
    if (dots !== this.shownDots) {
      this.shownDots = dots;
      this.dots.replaceChildren(
        ...content.dots.map((entry) => {
          const dot = element('span', 'dot');
          dot.style.background = entry.color;
          dot.title = entry.album;
          return dot;
        }),
      );
    }
    if (content.stars > 0) {
      writeStars(this.stars, content.stars);
      if (this.stars.parentNode !== this.foot) this.foot.insertBefore(this.stars, this.signs);
    } else {
      this.stars.remove();
    }
    const warnings = warningsKey(content.warnings);
    if (warnings !== this.shownWarnings) {
      this.shownWarnings = warnings;
      this.signs.replaceChildren(
        ...content.warnings.map((warning) => {
          const sign = element('span', `warn ${warning.kind}`);
          writeSign(sign, warning);
          return sign;
        }),
      );
    }
    setWords(this.name, content.name);
  }

  // Adds one of the optional parts in its place among the others, or takes it out.
  private place(part: HTMLElement, shown: boolean) {
    const present = part.parentNode === this.element;
    if (shown === present) return;
    if (!shown) {
      part.remove();
      return;
    }
    const after = this.layers.slice(this.layers.indexOf(part) + 1).find((later) => later.parentNode === this.element);
    this.element.insertBefore(part, after ?? null);
  }
}
