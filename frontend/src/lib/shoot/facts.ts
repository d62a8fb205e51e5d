// What the photo files say about the shoot (GET /api/photos/metadata): capture times and
// camera facts per photo, and the RAW+JPEG pairs the grid shows as one photo.
import { http } from '../api/client';
import type { CameraBody } from '../api/types';

export interface PhotoFacts {
  file_time: number;
  capture_time: string | null;
  capture_seconds: number | null;
  // The capture time on the project's timeline: the camera's, moved by its body's clock offset.
  timeline_seconds?: number;
  make: string;
  model: string;
  serial: string;
  lens: string;
  focal_length: number | null;
  aperture: number | null;
  exposure_time: number | null;
  iso: number | null;
}

export interface ShootFacts {
  photos: Record<string, PhotoFacts>;
  // RAW file -> the JPEG it pairs with
  pairs: Record<string, string>;
}

export const factsApi = {
  shootFacts: (dir: string) => http.get<ShootFacts>('/api/photos/metadata', { project_dir: dir }),
};

export type PhotoSort = 'capture' | 'name';

// The moment a photo was taken as far as the page knows: the timeline time the server
// works out (the camera's time with its body's offset), else the camera's, else the file's.
export function shotSeconds(facts: PhotoFacts | undefined): number | null {
  if (!facts) return null;
  return facts.timeline_seconds ?? facts.capture_seconds ?? facts.file_time;
}

export function bodyOf(facts: PhotoFacts): CameraBody | null {
  if (!facts.make && !facts.model && !facts.serial) return null;
  return { make: facts.make, model: facts.model, serial: facts.serial };
}

export function sameBody(a: CameraBody, b: CameraBody): boolean {
  return a.make === b.make && a.model === b.model && a.serial === b.serial;
}

// `byName` (photo indices in name order) reordered by shot time; equal times keep name
// order, and photos with no time at all (files gone) come last, in name order.
export function captureOrder(byName: Int32Array, seconds: (index: number) => number | null): Int32Array {
  const rank = new Int32Array(byName.length);
  byName.forEach((index, at) => (rank[index] = at));
  const times = new Float64Array(byName.length);
  byName.forEach((index) => (times[index] = seconds(index) ?? Infinity));
  return Int32Array.from(byName).sort((a, b) => times[a] - times[b] || rank[a] - rank[b]);
}

// The shutter speed as a photographer reads it: 1/250 s, 0.5 s, 30 s.
// The capture time as the camera's clock recorded it, never moved into the reader's zone:
// "2024-05-01 14:03:22.45 (UTC+02:00)", the offset only when the file gives one.
export function capturedText(text: string): string {
  const [, clock, offset] = /^(.*?)([+-]\d\d:\d\d|Z)?$/.exec(text) ?? [, text, undefined];
  const shown = clock.replace('T', ' ');
  if (!offset) return shown;
  return `${shown} (UTC${offset === 'Z' ? '' : offset})`;
}

// The camera as people name it: makers often repeat their name in the model ("Canon" and
// "Canon EOS R5", "NIKON CORPORATION" and "NIKON Z 8"), which is then shown once.
export function cameraText(make: string, model: string): string {
  const maker = make.trim().split(/\s+/)[0]?.toLowerCase() ?? '';
  if (!model.trim()) return make.trim();
  if (!maker || model.trim().toLowerCase().startsWith(maker)) return model.trim();
  return `${make.trim()} ${model.trim()}`;
}

export function shutterText(seconds: number): string {
  if (seconds >= 0.3) return `${Number(seconds.toFixed(1))} s`;
  return `1/${Math.round(1 / seconds)} s`;
}

// A clock offset as typed: seconds ("3605", "-10") or hours, minutes and seconds with a
// sign ("+1:00:05", "-0:30"); null for anything else.
export function parseOffset(text: string): number | null {
  const typed = text.trim();
  if (/^[+-]?\d+(\.\d+)?$/.test(typed)) return Number(typed);
  const parts = /^([+-]?)(\d+):([0-5]\d)(?::([0-5]\d))?$/.exec(typed);
  if (!parts) return null;
  const [, sign, hours, minutes, seconds] = parts;
  const total = Number(hours) * 3600 + Number(minutes) * 60 + Number(seconds ?? 0);
  return sign === '-' ? -total : total;
}

// "+1:00:05", "-0:00:10", "0:00:00".
export function offsetText(seconds: number): string {
  const whole = Math.round(Math.abs(seconds));
  const two = (value: number) => String(value).padStart(2, '0');
  const sign = seconds > 0 ? '+' : seconds < 0 ? '-' : '';
  return `${sign}${Math.floor(whole / 3600)}:${two(Math.floor(whole / 60) % 60)}:${two(whole % 60)}`;
}
