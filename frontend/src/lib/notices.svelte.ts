// Messages shown to the person: failures stay until dismissed (nothing goes by unseen),
// confirmations fade after a few seconds. A notice may offer one action (Try again, Undo).
import { describeError, type ErrorContext } from './errors';
import { t, type Params } from './i18n/i18n.svelte';

export interface NoticeAction {
  label: string;
  run: () => void;
}

export interface Notice {
  id: number;
  kind: 'error' | 'info';
  title: string;
  detail?: string;
  advice?: string;
  action?: NoticeAction;
}

const INFO_LIFETIME_MS = 4000;
// Long enough to read the count and reach for the button.
const UNDOABLE_LIFETIME_MS = 8000;
let nextId = 1;

class Notices {
  items = $state<Notice[]>([]);

  error(context: ErrorContext, error: unknown, params: Params = {}, retry?: () => void) {
    if (error instanceof DOMException && error.name === 'AbortError') return;
    const action = retry ? { label: t('common.retry'), run: retry } : undefined;
    this.push({ kind: 'error', ...describeError(context, error, params), action });
  }

  // A problem that is no failed request, kept until dismissed.
  warning(title: string, advice: string) {
    this.push({ kind: 'error', title, advice });
  }

  info(title: string) {
    this.fading({ kind: 'info', title }, INFO_LIFETIME_MS);
  }

  // A change of many photos at once, with its Undo.
  undoable(title: string, undo: () => void) {
    this.fading({ kind: 'info', title, action: { label: t('history.undo'), run: undo } }, UNDOABLE_LIFETIME_MS);
  }

  dismiss(id: number) {
    this.items = this.items.filter((item) => item.id !== id);
  }

  private fading(notice: Omit<Notice, 'id'>, lifetime: number) {
    const id = this.push(notice);
    setTimeout(() => this.dismiss(id), lifetime);
  }

  private push(notice: Omit<Notice, 'id'>): number {
    const id = nextId++;
    this.items = [...this.items, { id, ...notice }];
    return id;
  }
}

export const notices = new Notices();
