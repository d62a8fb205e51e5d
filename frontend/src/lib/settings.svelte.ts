// The person's preferences, kept in the backend's settings file. A save replaces the file
// whole, and others change it too (another window; the backend itself when a project is
// opened or closed). So each change is sent merged onto the record the backend last
// confirmed, naming that record's revision; when the file has moved on meanwhile the save
// is refused, and the change is made again on the record read afresh. The page follows the
// record's theme and language through page-look.svelte.ts; this store touches no page.
import { ApiError } from './api/client';
import { api, type StoredSettings } from './api/endpoints';
import { DEFAULT_SETTINGS, type Settings } from './api/types';
import { setLanguage } from './i18n/i18n.svelte';
import { notices } from './notices.svelte';

// Refusals of one change before the page gives it up: each means another writer got in
// between reading the record and saving it, which repeats only under a storm of writes.
const ATTEMPTS = 3;

class SettingsStore {
  // The confirmed record with the changes not yet confirmed laid over it, in order.
  value = $state.raw<Settings>({ ...DEFAULT_SETTINGS });
  loaded = $state(false);
  private confirmed: StoredSettings | null = null;
  private unsent: Partial<Settings>[] = [];
  private queue: Promise<unknown> = Promise.resolve();

  async load() {
    await this.refresh();
    this.loaded = true;
  }

  // Reads the record once the changes made before have been sent, so it cannot be older
  // than they are.
  refresh(): Promise<void> {
    return this.inTurn(async () => {
      try {
        this.confirmed = await api.settings();
      } catch (error) {
        notices.error('settings', error);
      }
      this.show();
    });
  }

  // Shown at once and sent in order; a change the backend refuses is dropped from what is
  // shown, which goes back to what the backend confirmed.
  update(change: Partial<Settings>): Promise<boolean> {
    this.unsent.push(change);
    this.show();
    return this.inTurn(async () => {
      try {
        this.confirmed = await this.store(change);
        return true;
      } catch (error) {
        notices.error('settings', error);
        return false;
      } finally {
        this.unsent.splice(this.unsent.indexOf(change), 1);
        this.show();
      }
    });
  }

  private inTurn<T>(step: () => Promise<T>): Promise<T> {
    const result = this.queue.then(step);
    this.queue = result;
    return result;
  }

  private async store(change: Partial<Settings>): Promise<StoredSettings> {
    let record = this.confirmed ?? (await api.settings());
    for (let attempt = 1; ; attempt++) {
      try {
        return await api.saveSettings({ ...record.settings, ...change }, record.revision);
      } catch (error) {
        if (!(error instanceof ApiError) || error.status !== 409 || attempt === ATTEMPTS) throw error;
      }
      record = this.confirmed = await api.settings();
    }
  }

  private show() {
    const base = this.confirmed?.settings ?? DEFAULT_SETTINGS;
    this.value = this.unsent.reduce<Settings>((shown, change) => ({ ...shown, ...change }), { ...base });
    setLanguage(this.value.language);
  }
}

export const settings = new SettingsStore();
