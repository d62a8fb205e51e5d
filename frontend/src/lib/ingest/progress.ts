// The ingest's figures in words a photographer reads at a glance.
import type { DestinationProgress, IngestStatus } from '../api/ingest';

export function sizeText(bytes: number): string {
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  if (bytes >= 1e6) return `${(bytes / 1e6).toFixed(0)} MB`;
  return `${Math.max(0, Math.round(bytes / 1e3))} kB`;
}

export function durationText(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds)) return '–';
  const whole = Math.max(0, Math.round(seconds));
  if (whole < 60) return `${whole} s`;
  const minutes = Math.floor(whole / 60);
  if (minutes < 60) return `${minutes} min ${String(whole % 60).padStart(2, '0')} s`;
  return `${Math.floor(minutes / 60)} h ${String(minutes % 60).padStart(2, '0')} min`;
}

// Share of the bytes verified, 0 to 100; a destination with nothing to receive is complete.
export function percentDone(destination: DestinationProgress): number {
  if (destination.bytes_total <= 0) return 100;
  return Math.min(100, Math.floor((destination.bytes_done / destination.bytes_total) * 100));
}

export function isActive(status: IngestStatus | null): boolean {
  return status !== null && ['planning', 'running', 'cancelling'].includes(status.ingest);
}

// Copying, or the new project still taking in the photos that landed last.
export function stillWorking(status: IngestStatus | null): boolean {
  return isActive(status) || status?.culling === 'running';
}

// The card may be deleted only after an ingest that verified every file everywhere.
export function cardMayBeDeleted(status: IngestStatus | null): boolean {
  if (!status || status.ingest !== 'done' || (status.failed?.length ?? 0) > 0) return false;
  return (status.destinations ?? []).every((destination) => destination.files_done === destination.files_total);
}
