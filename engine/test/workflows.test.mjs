import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { GUILD, OTHER_GUILD, bonjour, connectedBot } from './support/connected-bot.mjs';

test('a new command is saved at revision 1 and each save makes a new revision and version', async (t) => {
  const { engine } = await connectedBot(t);
  const created = await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: bonjour() });
  assert.match(created.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.deepEqual({ ...created, id: undefined }, { id: undefined, revision: 1, enabled: true, draft: bonjour() });

  const saved = await engine.result({
    action: 'saveWorkflow',
    guildId: GUILD,
    id: created.id,
    expectedRevision: 1,
    draft: bonjour({ description: 'Deuxième version' }),
  });
  assert.equal(saved.revision, 2);
  assert.equal(saved.draft.description, 'Deuxième version');
  assert.deepEqual(await engine.result({ action: 'listWorkflows', guildId: GUILD }), [saved]);
  assert.deepEqual(await engine.result({ action: 'listWorkflows', guildId: OTHER_GUILD }), []);
});

test('saves that would lose work or store a bad command are refused and write nothing', async (t) => {
  const { engine } = await connectedBot(t);
  const { id } = await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: bonjour() });
  const unknownId = '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5b';
  const cases = [
    [
      { id, expectedRevision: 2, draft: bonjour() },
      'Cette commande a été modifiée entre-temps : rechargez-la avant de l’enregistrer.',
    ],
    [{ id, draft: bonjour() }, 'Révision attendue manquante : rechargez la commande avant de l’enregistrer.'],
    [{ id: unknownId, expectedRevision: 1, draft: bonjour() }, 'Commande introuvable.'],
    [{ id, expectedRevision: 1, draft: bonjour({ name: 'ping' }) }, 'Ce nom est réservé au système.'],
    [
      {
        id,
        expectedRevision: 1,
        draft: bonjour({ edges: [{ id: 'first', source: 'message', target: 'trigger', branch: 'next' }] }),
      },
      'Connexion invalide ou retour vers le déclencheur.',
    ],
  ];
  for (const [fields, error] of cases) {
    assert.deepEqual(
      await engine.request({ action: 'saveWorkflow', guildId: GUILD, ...fields }),
      { ok: false, error },
      error,
    );
  }
  const shape = await engine.request({ action: 'saveWorkflow', guildId: GUILD, draft: bonjour(), name: 'extra' });
  assert.equal(shape.ok, false);
  assert.match(shape.error, /^Requête saveWorkflow invalide/);
  const other = await engine.request({ action: 'setWorkflowEnabled', guildId: OTHER_GUILD, id, enabled: false });
  assert.deepEqual(other, { ok: false, error: 'Commande introuvable.' }, 'an id of another server is unknown here');

  const [record] = await engine.result({ action: 'listWorkflows', guildId: GUILD });
  assert.equal(record.revision, 1);
  assert.equal((await engine.result({ action: 'listWorkflowVersions', guildId: GUILD, id })).total, 1);
});

/** A new command saved `count` times, its descriptions "Version 1" to "Version <count>"; answers its record. */
async function saveVersions(engine, count) {
  let record;
  for (let n = 1; n <= count; n += 1) {
    record = await engine.result({
      action: 'saveWorkflow',
      guildId: GUILD,
      ...(record && { id: record.id, expectedRevision: record.revision }),
      draft: bonjour({ description: `Version ${n}` }),
    });
  }
  return record;
}

test('versions are listed newest first 20 a page, read back, and restored as a new revision', async (t) => {
  const { engine } = await connectedBot(t);
  const { id } = await saveVersions(engine, 21);
  const first = await engine.result({ action: 'listWorkflowVersions', guildId: GUILD, id, page: 1 });
  assert.equal(first.total, 21);
  assert.equal(first.versions.length, 20);
  assert.deepEqual(
    { ...first.versions[0], savedAt: typeof first.versions[0].savedAt },
    {
      revision: 21,
      name: 'bonjour',
      blocks: 2,
      savedAt: 'string',
      published: false,
      origin: 'saved',
    },
  );
  assert.deepEqual(
    (await engine.result({ action: 'listWorkflowVersions', guildId: GUILD, id, page: 2 })).versions.map(
      (v) => v.revision,
    ),
    [1],
  );

  assert.equal(
    (await engine.result({ action: 'getWorkflowVersion', guildId: GUILD, id, revision: 3 })).description,
    'Version 3',
  );
  assert.deepEqual(await engine.request({ action: 'getWorkflowVersion', guildId: GUILD, id, revision: 99 }), {
    ok: false,
    error: 'Version introuvable.',
  });

  const stale = await engine.request({
    action: 'restoreWorkflowVersion',
    guildId: GUILD,
    id,
    revision: 3,
    expectedRevision: 20,
  });
  assert.equal(stale.error, 'Cette commande a été modifiée entre-temps : rechargez-la avant de l’enregistrer.');
  const restored = await engine.result({
    action: 'restoreWorkflowVersion',
    guildId: GUILD,
    id,
    revision: 3,
    expectedRevision: 21,
  });
  assert.equal(restored.revision, 22);
  assert.equal(restored.draft.description, 'Version 3');
  const [newest] = (await engine.result({ action: 'listWorkflowVersions', guildId: GUILD, id, page: 1 })).versions;
  assert.deepEqual([newest.revision, newest.origin], [22, 'restored']);
});

test('a command is disabled and enabled again', async (t) => {
  const { engine } = await connectedBot(t);
  const { id } = await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: bonjour() });
  assert.equal(
    (await engine.result({ action: 'setWorkflowEnabled', guildId: GUILD, id, enabled: false })).enabled,
    false,
  );
  assert.equal((await engine.result({ action: 'listWorkflows', guildId: GUILD }))[0].enabled, false);
  assert.equal(
    (await engine.result({ action: 'setWorkflowEnabled', guildId: GUILD, id, enabled: true })).enabled,
    true,
  );
});

test('damaged versions are listed marked among the intact ones, and are neither served nor restored', async (t) => {
  const { engine } = await connectedBot(t);
  const { id } = await saveVersions(engine, 6);
  const damages = [
    [2, 'a flipped bit', 'UPDATE workflow_versions SET document = replace(document, \'"nodes"\', \'"noder"\')'],
    [3, 'cut short', 'UPDATE workflow_versions SET document = substr(document, 1, length(document) / 2)'],
    [
      4,
      'bytes that are not UTF-8',
      "UPDATE workflow_versions SET document = CAST(replace(CAST(document AS BLOB), CAST('Bonjour' AS BLOB), X'C26F6E6A6F7572') AS TEXT)",
    ],
    // A page reads only the name and the blocks it shows: this one is listed, and refused once asked for.
    [
      5,
      'a flipped bit past what a page shows',
      'UPDATE workflow_versions SET document = replace(document, \'"edges"\', \'"edger"\')',
    ],
  ];
  const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
  for (const [revision, , damage] of damages) db.prepare(`${damage} WHERE revision = ?`).run(revision);
  db.close();

  const page = await engine.result({ action: 'listWorkflowVersions', guildId: GUILD, id, page: 1 });
  assert.deepEqual(
    page.versions.map(({ revision, name, blocks, damaged }) => ({ revision, name, blocks, damaged })),
    [
      { revision: 6, name: 'bonjour', blocks: 2, damaged: undefined },
      { revision: 5, name: 'bonjour', blocks: 2, damaged: undefined },
      { revision: 4, name: '', blocks: 0, damaged: true },
      { revision: 3, name: '', blocks: 0, damaged: true },
      { revision: 2, name: '', blocks: 0, damaged: true },
      { revision: 1, name: 'bonjour', blocks: 2, damaged: undefined },
    ],
  );
  assert.equal(page.total, 6);

  const refused = { ok: false, error: 'Version endommagée : elle ne peut être ni visualisée ni restaurée.' };
  for (const [revision, damage] of damages) {
    const asked = { guildId: GUILD, id, revision };
    assert.deepEqual(await engine.request({ action: 'getWorkflowVersion', ...asked }), refused, damage);
    assert.deepEqual(
      await engine.request({ action: 'restoreWorkflowVersion', ...asked, expectedRevision: 6 }),
      refused,
      damage,
    );
  }
  const [kept] = await engine.result({ action: 'listWorkflows', guildId: GUILD });
  assert.deepEqual([kept.revision, kept.draft], [6, bonjour({ description: 'Version 6' })], 'the draft stays');

  const restored = await engine.result({
    action: 'restoreWorkflowVersion',
    guildId: GUILD,
    id,
    revision: 1,
    expectedRevision: 6,
  });
  assert.deepEqual(
    [restored.revision, restored.draft],
    [7, bonjour({ description: 'Version 1' })],
    'an intact version is restored',
  );
});
