// A test file's world for the audit, burst and export tests: a running Orvane with the
// project "Wedding" on the shoot of real photos, and a browser page.
import { join } from 'node:path';
import { api } from './orvane.mjs';
import { makeAnalysisShoot } from './analysis_shoot.mjs';
import { openSession } from './session.mjs';

// The audit's sharpness of the blurred frame lies near 28 and of every other photo above
// 170, so this threshold flags exactly the blurred one.
export const BLUR_THRESHOLD = 50;

export async function createProject(name, dir) {
  const created = await api.send('POST', '/api/projects', { project_name: name, source_directory: dir });
  if (created.status !== 200) throw new Error(`project creation failed: ${JSON.stringify(created.body)}`);
}

export async function openAnalysisSession() {
  const session = await openSession({ photos: 0, project: null });
  const shootDir = join(session.server.home, 'Pictures', 'Wedding');
  const paths = makeAnalysisShoot(shootDir);
  // A settings write replaces the whole record. The standard face search, after which the
  // audit offers the thorough one.
  await api.send('PUT', '/api/settings', {
    has_seen_tour: true,
    auto_sync: true,
    blur_threshold: BLUR_THRESHOLD,
    face_search: 'standard',
  });
  await createProject('Wedding', shootDir);
  return { ...session, shootDir, paths };
}

// Follows a job's line under the top bar until `done` shows, and answers every text it
// showed on the way.
export async function watchUntil(locator, done, timeoutMs = 60_000) {
  const seen = new Set();
  const deadline = Date.now() + timeoutMs;
  while (!(await done.isVisible())) {
    if (Date.now() > deadline) throw new Error(`gave up waiting; saw ${[...seen].join(' | ')}`);
    const text = await locator.textContent({ timeout: 50 }).catch(() => null);
    if (text) seen.add(text.replace(/\s+/g, ' ').trim());
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  return [...seen];
}
