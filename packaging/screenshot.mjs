// Makes the screenshot that the AppStream metadata names: the culling grid of a real shoot
// after its audit and burst grouping, in the headless browser the web UI's tests use.
// Run it when the web UI's look changes, on its fixed port (so in a private network
// namespace beside other runs):
//   ORVANE_BUILD_DIR=build node packaging/screenshot.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { api } from '../tests/e2e/support/orvane.mjs';
import { openAnalysisSession } from '../tests/e2e/support/analysis_session.mjs';
import { openFromStart } from '../tests/e2e/support/session.mjs';

const OUTPUT = join(dirname(fileURLToPath(import.meta.url)), 'screenshots', 'workspace.png');

async function finish(session, job) {
  await api.send('POST', `/api/analysis/${job}`, { project_dir: session.shootDir });
  for (;;) {
    const status = (await api.get('/api/analysis/status', { project_dir: session.shootDir })).body;
    if (status[job] !== 'running') return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const session = await openAnalysisSession();
try {
  await finish(session, 'audit');
  await finish(session, 'cluster');
  const { page } = session;
  await openFromStart(page, 'Wedding');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('[role="gridcell"] img')].every((image) => image.complete && image.naturalWidth > 0),
  );
  await page.screenshot({ path: OUTPUT });
  console.log(`wrote ${OUTPUT}`);
} finally {
  await session.close();
}
