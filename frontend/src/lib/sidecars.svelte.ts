// The photos' XMP sidecars as the page sees them: writing them all with progress, reading
// them into the open project, and telling the person about sidecars that could not be
// written or read and about changes taken in from other editors (each once).
import { api, type SidecarFailure, type SidecarStatus } from './api/endpoints';
import { t } from './i18n/i18n.svelte';
import { notices } from './notices.svelte';
import { router } from './router.svelte';

const POLL_MS = 500;
const WATCH_MS = 5000;

class Sidecars {
  status = $state.raw<SidecarStatus | null>(null);
  writing = $state(false);
  private told = new Set<string>();

  async writeAll(dir: string) {
    try {
      // No progress is shown until the writer's own count of this run is read.
      this.status = null;
      await api.writeSidecars(dir);
      this.writing = true;
      while (this.writing) {
        const status = await this.check(dir);
        if (status.idle) this.writing = false;
        else await new Promise((resolve) => setTimeout(resolve, POLL_MS));
      }
    } catch (error) {
      this.writing = false;
      notices.error('sidecars', error);
    }
  }

  // The workspace is left first (its leave guard asks about unsaved changes), so the page
  // opens the project again with the marks the sidecars gave.
  async readInto(dir: string) {
    await router.go({ name: 'start' });
    if (router.route.name !== 'start') return;
    try {
      const answer = await api.readSidecars(dir);
      this.tell(answer.unreadable);
      notices.info(t('sidecars.readDone', { read: answer.read, changed: answer.changed }));
    } catch (error) {
      notices.error('sidecars', error);
    }
    await router.go({ name: 'project', dir });
  }

  // Looks at the background writer's failures now and then while a project is open.
  watch(dir: string): () => void {
    const timer = setInterval(() => void this.check(dir).catch(() => undefined), WATCH_MS);
    return () => clearInterval(timer);
  }

  private async check(dir: string): Promise<SidecarStatus> {
    const status = await api.sidecarStatus(dir);
    this.status = status;
    this.tell(status.failures);
    for (const change of status.taken_in) {
      if (this.told.has(change)) continue;
      this.told.add(change);
      notices.info(t('sidecars.takenIn', { change }));
    }
    return status;
  }

  private tell(failures: SidecarFailure[]) {
    for (const failure of failures) {
      const key = `${failure.photo}\u0000${failure.error}`;
      if (this.told.has(key)) continue;
      this.told.add(key);
      notices.warning(t('sidecars.failed', { photo: failure.photo }), failure.error);
    }
  }
}

export const sidecars = new Sidecars();
