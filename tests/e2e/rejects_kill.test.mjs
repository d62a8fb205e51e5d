// "Move the ignored photos" killed with SIGKILL at random moments: after each restart every
// photo lies whole (with its sidecar) either in its folder or in the folder of rejects, and
// the project's records say which. Each round puts everything back before the next.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import http from 'node:http';
import { api, HOST, PORT, startOrvane } from './support/orvane.mjs';
import { storedProject } from './support/session.mjs';

// The move that is killed goes on a connection of its own and is never sent again: the
// support's client sends a request once more when its kept-alive connection was reset,
// which would move the photos on the restarted server while they are being checked.
function sendOnce(path, body) {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body);
    const headers = { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) };
    const req = http.request({ host: HOST, port: PORT, method: 'POST', path, agent: false, headers }, (res) => {
      res.resume();
      res.on('end', resolve);
    });
    req.on('error', reject);
    req.end(text);
  });
}

const PHOTOS = 1500;
const ROUNDS = 16;

describe('a move killed midway', () => {
  let server, shoot, keys;
  before(async () => {
    server = await startOrvane();
    shoot = join(server.home, 'Pictures', 'Big');
    mkdirSync(join(shoot, 'day2'), { recursive: true });
    keys = Array.from({ length: PHOTOS }, (_, k) => `${k % 3 === 0 ? 'day2/' : ''}IMG_${String(k).padStart(5, '0')}.jpg`);
    keys.forEach((key, k) => {
      writeFileSync(join(shoot, key), `photo ${k}`);
      if (k % 2 === 0) writeFileSync(join(shoot, `${key}.xmp`), '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>');
    });
    const created = await api.send('POST', '/api/projects', { project_name: 'Big', source_directory: shoot });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    const actions = keys.map((path) => ({ path, status: 'ignored' }));
    const ignored = await api.send('POST', '/api/photos/batch-action', { project_dir: shoot, actions });
    assert.equal(ignored.status, 200, JSON.stringify(ignored.body));
  });
  after(async () => server?.stop());

  // Where each photo is, checked against its record; answers how many moved.
  async function consistentCount() {
    const photos = (await storedProject(shoot)).photos;
    let moved = 0;
    for (const [k, key] of keys.entries()) {
      const home = join(shoot, key);
      const away = join(shoot, 'Rejected', key);
      const record = photos[key];
      assert.equal(record.status, 'ignored', key);
      const isAway = existsSync(away);
      assert.notEqual(existsSync(home), isAway, `${key} lies in exactly one place`);
      assert.equal(Boolean(record.moved_away), isAway, `the record of ${key} says where it is`);
      if (isAway) assert.equal(record.moved_away.files[0][1], away);
      if (k % 2 === 0) assert.ok(existsSync(`${isAway ? away : home}.xmp`), `the sidecar of ${key} is beside it`);
      moved += isAway ? 1 : 0;
    }
    return moved;
  }

  async function putAllBack(photos) {
    const back = await api.send('POST', '/api/photos/put-back', { project_dir: shoot, photos });
    assert.equal(back.status, 200, JSON.stringify(back.body));
    assert.equal(back.body.failed.length, 0, JSON.stringify(back.body.failed.slice(0, 3)));
    assert.equal(await consistentCount(), 0);
  }

  it('leaves every photo in one place that the project agrees with', async (t) => {
    const photos = keys.map((path) => ({ path }));
    // One whole move first, to learn how long one takes on this machine: the kills fall
    // anywhere in that span, and a little past it.
    const started = performance.now();
    const whole = await api.send('POST', '/api/photos/move-ignored', { project_dir: shoot, place: 'folder', photos });
    const span = performance.now() - started;
    assert.equal(whole.body.moved.length, PHOTOS, JSON.stringify(whole.body.failed?.slice(0, 3)));
    assert.equal(await consistentCount(), PHOTOS);
    await putAllBack(photos);
    for (let round = 1; round <= ROUNDS; round++) {
      const moving = sendOnce('/api/photos/move-ignored', { project_dir: shoot, place: 'folder', photos }).catch(() => null);
      await new Promise((resolve) => setTimeout(resolve, Math.random() * span * 1.2));
      await server.killAndRestart();
      await moving;
      const projects = join(server.appdata, 'Orvane', 'projects');
      const journalLeft = readdirSync(projects).some((name) => name.endsWith('.moves'));
      // Opening the project settles what the killed move left; then it is checked.
      const opened = await api.get('/api/projects/load', { source_directory: shoot });
      assert.equal(opened.status, 200, JSON.stringify(opened.body));
      assert.ok(!readdirSync(projects).some((name) => name.endsWith('.moves')), 'the journal is settled and gone');
      const moved = await consistentCount();
      t.diagnostic(`round ${round}: ${moved} of ${PHOTOS} photos moved, ${journalLeft ? 'a journal' : 'no journal'} left`);
      await putAllBack(photos);
    }
  });
});
