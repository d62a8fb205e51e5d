// A page of another web site, open in the photographer's browser, tries what such a page
// can do to a server on the loopback: import a downloaded file over a project with an
// <img>, stall the server with an endless thumbnail, fill its memory with a large form
// body, clear the cache and the active project with form posts, frame the web UI, and
// probe which photos exist. Each is refused, nothing stored changes, and the web UI is
// answered at once afterwards.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { api, ORIGIN } from './support/orvane.mjs';
import { openSession } from './support/session.mjs';

const BODY_BYTES = 256 << 20;

// The attacker's own server: one page, on a port of its own.
function attackerServer(page) {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function attackPage({ downloaded, existing, missing }) {
  const q = (path, query) => `${ORIGIN}${path}?${new URLSearchParams(query)}`;
  const images = {
    import: q('/api/projects/load', { source_directory: downloaded }),
    endless: q('/api/photos/thumbnail', { path: '/dev/zero' }),
    existing: q('/api/photos/thumbnail', { path: existing }),
    missing: q('/api/photos/thumbnail', { path: missing }),
  };
  const forms = ['/api/settings/clear-cache', '/api/projects/close'];
  return `<!DOCTYPE html><html><body>
<script>
  window.results = {};
  const loaded = (name, src) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(results[name] = 'load ' + image.naturalWidth + 'x' + image.naturalHeight);
    image.onerror = () => resolve(results[name] = 'error');
    image.src = src;
  });
  const posted = (action) => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.name = 'target-' + action;
    frame.onload = () => resolve();
    document.body.append(frame);
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = '${ORIGIN}' + action;
    form.target = frame.name;
    form.enctype = 'text/plain';
    document.body.append(form);
    form.submit();
  });
  const large = fetch('${ORIGIN}/api/projects/save', {
    method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' },
    body: new Blob([new Uint8Array(${BODY_BYTES})]),
  }).then(() => 'answered', (error) => 'failed');
  const framed = new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.src = '${ORIGIN}/';
    frame.onload = () => resolve();
    document.body.append(frame);
  });
  window.done = Promise.all([
    ...Object.entries(${JSON.stringify(images)}).map(([name, src]) => loaded(name, src)),
    ...${JSON.stringify(forms)}.map(posted),
    large.then((outcome) => (results.large = outcome)),
    framed,
  ]).then(() => results);
</script></body></html>`;
}

function memoryKib(pid, field) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field));
  return Number(line.split(/\s+/)[1]);
}

function orvanePid(tmp) {
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      if (command.endsWith('/orvane') && readFileSync(`/proc/${entry}/environ`, 'utf8').includes(`TMPDIR=${tmp}\0`))
        return Number(entry);
    } catch {
      // a process that ended meanwhile, or one of another user
    }
  }
  throw new Error('the Orvane process was not found');
}

describe('a page of another web site', () => {
  let session;
  let projectFile;

  before(async () => {
    session = await openSession({ photos: 4 });
    // The project is open, so the exit question would be asked, and a thumbnail is cached.
    assert.equal((await api.get('/api/projects/load', { source_directory: session.shootDir })).status, 200);
    const thumbnail = `${ORIGIN}/api/photos/thumbnail?${new URLSearchParams({ path: join(session.shootDir, session.paths[0]) })}`;
    assert.equal((await fetch(thumbnail)).status, 200);
    const projects = join(session.server.appdata, 'Orvane', 'projects');
    projectFile = join(projects, readdirSync(projects).find((name) => name.endsWith('.json')));
  });
  after(async () => session?.close());

  for (const host of ['127.0.0.1', 'localhost']) {
    it(`on ${host} (another port) is refused every attack, and the stored project stays as it was`, async () => {
      const downloads = join(session.server.home, 'Downloads');
      mkdirSync(downloads, { recursive: true });
      const downloaded = join(downloads, 'invoice.json');
      writeFileSync(downloaded, JSON.stringify({ source_directory: session.shootDir, photos: {}, albums: [] }));
      const storedBefore = readFileSync(projectFile);
      const settingsBefore = (await api.get('/api/settings')).body;
      const cacheBefore = (await api.get('/api/settings/cache-stats')).body;
      const pid = orvanePid(session.server.tmp);
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
      const residentBefore = memoryKib(pid, 'VmRSS:');

      const attacker = await attackerServer(
        attackPage({ downloaded, existing: join(session.shootDir, session.paths[0]), missing: join(session.shootDir, 'none.jpg') }),
      );
      // The answers Orvane gave the attacking page (not those the web UI had before).
      const refusals = [];
      const recorded = [];
      const record = (response) => recorded.push((async () => {
        const site = await response.request().headerValue('sec-fetch-site');
        if (response.url().startsWith(ORIGIN) && site !== 'same-origin')
          refusals.push([new URL(response.url()).pathname, response.status()]);
      })());
      session.page.on('response', record);
      try {
        await session.page.goto(`http://${host}:${attacker.address().port}/`);
        const results = await session.page.evaluate(() => window.done);
        await Promise.all(recorded);
        // An existing and a missing photo look the same: neither loads.
        assert.deepEqual(
          { import: results.import, endless: results.endless, existing: results.existing, missing: results.missing },
          { import: 'error', endless: 'error', existing: 'error', missing: 'error' },
        );
        // The browser hides the answers to <img> requests from the page (and from us); the
        // form posts, the large body and the frame show theirs.
        for (const [path, status] of refusals) assert.equal(status, 403, `${path} answered ${status}`);
        for (const path of ['/api/settings/clear-cache', '/api/projects/close', '/api/projects/save', '/'])
          assert.ok(refusals.some(([seen]) => seen === path), `no answer seen for ${path}: ${JSON.stringify(refusals)}`);
        // No frame holds a page of Orvane.
        for (const frame of session.page.frames()) assert.equal(await frame.locator('#app').count(), 0, frame.url());
      } finally {
        session.page.off('response', record);
        attacker.close();
      }

      assert.ok(readFileSync(projectFile).equals(storedBefore), 'the project file changed');
      assert.deepEqual((await api.get('/api/settings')).body, settingsBefore);
      assert.deepEqual((await api.get('/api/settings/cache-stats')).body, cacheBefore);
      // The 256 MiB body was never held: the server's peak stays near where it was.
      const grown = memoryKib(pid, 'VmHWM:') - residentBefore;
      assert.ok(grown < 64 << 10, `the server grew by ${grown} KiB`);

      // The real web UI is answered at once.
      await session.page.goto('/');
      const shown = session.page.getByRole('heading', { name: 'Recent projects' }).or(session.page.getByTestId('workspace'));
      await shown.first().waitFor({ timeout: 5000 });
      // The browser refused to show the server's answer in the frame; nothing else was refused.
      assert.ok(session.problems.some((problem) => problem.includes("frame-ancestors 'none'")), session.problems.join('\n'));
      assert.deepEqual(session.problems.filter((problem) => !problem.includes("frame-ancestors 'none'")), []);
      session.problems.length = 0;
    });
  }
});
