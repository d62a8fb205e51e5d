// The facts of a photo file for the unit tests: its times, nothing else known.
import type { PhotoFacts } from './facts';

export const timedFacts = (file_time: number, capture_seconds: number | null): PhotoFacts => ({
  file_time,
  capture_time: null,
  capture_seconds,
  make: '',
  model: '',
  serial: '',
  lens: '',
  focal_length: null,
  aperture: null,
  exposure_time: null,
  iso: null,
});
