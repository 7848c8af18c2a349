import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { GUILD, OTHER_GUILD, bonjour, connectedBot } from './support/connected-bot.mjs';

const CHANNEL = '300000000000000010';

const tickets = {
  enabled: true,
  panelChannelId: CHANNEL,
  categoryId: '',
  supportRoleIds: ['300000000000000020'],
  title: 'Support',
  text: 'Ouvrez un ticket.',
  buttonLabel: 'Ouvrir',
  welcome: 'Bienvenue.',
  maxOpenPerMember: 2,
};

function reminder(overrides = {}) {
  return {
    name: 'Rappel',
    channelId: CHANNEL,
    text: 'Votre message de rappel',
    nextAt: '2030-01-01T14:05:00.000Z',
    intervalMinutes: 0,
    enabled: true,
    ...overrides,
  };
}

test('guildData lists the message channels and the roles the bot can or cannot give', async (t) => {
  const { engine } = await connectedBot(t);
  assert.deepEqual(await engine.result({ action: 'guildData', guildId: GUILD }), {
    channels: [
      { id: '300000000000000010', name: 'general' },
      { id: '300000000000000011', name: 'annonces' },
    ],
    roles: [
      { id: '300000000000000022', name: 'Admin', assignable: false },
      { id: '300000000000000021', name: 'Vorlane', assignable: false },
      { id: '300000000000000020', name: 'Membre', assignable: true },
    ],
    memberEvents: true,
  });
  assert.deepEqual(await engine.request({ action: 'guildData', guildId: OTHER_GUILD }), {
    ok: false,
    error: 'Le bot n’est pas présent sur ce serveur.',
  });
  await engine.request({ action: 'stop' });
  assert.deepEqual(await engine.request({ action: 'guildData', guildId: GUILD }), {
    ok: false,
    error: 'Le bot doit être connecté à Discord pour cette action.',
  });
});

test('modules load their defaults, refuse a bad document, and keep the normalized one', async (t) => {
  const { engine } = await connectedBot(t);
  const defaults = await engine.result({ action: 'loadModules', guildId: GUILD });
  assert.equal(defaults.welcome.text, 'Bienvenue {user} sur {server} ! Vous êtes {count} membres.');

  const withoutChannel = structuredClone(defaults);
  withoutChannel.welcome.enabled = true;
  assert.deepEqual(await engine.request({ action: 'saveModules', guildId: GUILD, config: withoutChannel }), {
    ok: false,
    error: 'Requête saveModules invalide (config.welcome.channelId) : Choisissez un salon pour ce module.',
  });

  const config = structuredClone(defaults);
  config.welcome = { ...config.welcome, enabled: true, channelId: CHANNEL };
  delete config.rules.buttonsEnabled;
  assert.deepEqual(await engine.request({ action: 'saveModules', guildId: GUILD, config }), { ok: true });
  const stored = await engine.result({ action: 'loadModules', guildId: GUILD });
  assert.equal(stored.welcome.channelId, CHANNEL);
  assert.equal(stored.rules.buttonsEnabled, true, 'defaults of absent keys are filled in');
  assert.deepEqual(await engine.result({ action: 'loadModules', guildId: OTHER_GUILD }), defaults);
});

test('ticket settings are stored per server and closed to unknown keys; the ticket list starts empty', async (t) => {
  const { engine } = await connectedBot(t);
  assert.deepEqual(await engine.request({ action: 'loadTickets', guildId: GUILD }), { ok: true, result: null });
  const extra = await engine.request({ action: 'saveTickets', guildId: GUILD, config: { ...tickets, colour: '#fff' } });
  assert.equal(extra.ok, false);
  assert.equal(await engine.result({ action: 'loadTickets', guildId: GUILD }), null);
  const outOfBounds = await engine.request({
    action: 'saveTickets',
    guildId: GUILD,
    config: { ...tickets, maxOpenPerMember: 101 },
  });
  assert.equal(outOfBounds.ok, false);

  await engine.result({ action: 'saveTickets', guildId: GUILD, config: tickets });
  assert.deepEqual(await engine.result({ action: 'loadTickets', guildId: GUILD }), tickets);
  assert.deepEqual(await engine.result({ action: 'listTickets', guildId: GUILD }), []);
});

test('schedules are saved, replaced by id, listed and deleted; a command schedule needs a published command', async (t) => {
  const { engine } = await connectedBot(t);
  const saved = await engine.result({ action: 'saveSchedule', guildId: GUILD, schedule: reminder() });
  assert.deepEqual(await engine.result({ action: 'listSchedules', guildId: GUILD }), [
    { kind: 'message', parameters: {}, ...reminder(), id: saved.id },
  ]);

  await engine.result({
    action: 'saveSchedule',
    guildId: GUILD,
    schedule: reminder({ id: saved.id, name: 'Rappel modifié' }),
  });
  assert.deepEqual(
    (await engine.result({ action: 'listSchedules', guildId: GUILD })).map((s) => s.name),
    ['Rappel modifié'],
  );

  const unknown = '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5b';
  const { id: workflowId } = await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: bonjour() });
  const refusals = [
    [reminder({ id: unknown }), 'Planification introuvable.'],
    [reminder({ kind: 'workflow', actorId: '400000000000000001' }), 'Choisissez une commande publiée.'],
    [reminder({ kind: 'workflow', workflowId: unknown, actorId: '400000000000000001' }), 'Commande introuvable.'],
    [reminder({ kind: 'workflow', workflowId: '', actorId: '' }), 'Choisissez une commande publiée.'],
    [reminder({ kind: 'workflow', workflowId }), 'Renseignez l’identifiant du membre qui exécute la commande.'],
    [
      reminder({ kind: 'workflow', workflowId, actorId: '' }),
      'Renseignez l’identifiant du membre qui exécute la commande.',
    ],
    [
      reminder({ kind: 'workflow', workflowId, actorId: '400000000000000001' }),
      'Cette commande n’est pas publiée : publiez-la avant de la planifier.',
    ],
    [
      reminder({ nextAt: '2030-01-01T14:05' }),
      'Requête saveSchedule invalide (schedule.nextAt) : Date invalide : ISO 8601 avec secondes et fuseau attendu.',
    ],
  ];
  for (const [schedule, error] of refusals) {
    assert.deepEqual(
      await engine.request({ action: 'saveSchedule', guildId: GUILD, schedule }),
      { ok: false, error },
      error,
    );
  }
  assert.equal((await engine.result({ action: 'listSchedules', guildId: GUILD })).length, 1);

  assert.deepEqual(await engine.request({ action: 'deleteSchedule', guildId: GUILD, id: saved.id }), { ok: true });
  assert.deepEqual(await engine.result({ action: 'listSchedules', guildId: GUILD }), []);
  assert.deepEqual(await engine.request({ action: 'deleteSchedule', guildId: GUILD, id: saved.id }), {
    ok: false,
    error: 'Planification introuvable.',
  });
});

test('reusable blocks are created, updated with a new revision, and checked as documents', async (t) => {
  const { engine } = await connectedBot(t);
  const created = await engine.result({
    action: 'saveComposition',
    guildId: GUILD,
    name: 'Accueil',
    document: bonjour(),
  });
  assert.equal(created.revision, 1);
  await engine.result({
    action: 'saveComposition',
    guildId: GUILD,
    id: created.id,
    name: 'Accueil v2',
    document: bonjour(),
  });
  const [listed] = await engine.result({ action: 'listCompositions', guildId: GUILD });
  assert.deepEqual(
    [listed.id, listed.name, listed.revision, listed.document.name],
    [created.id, 'Accueil v2', 2, 'bonjour'],
  );
  assert.ok(listed.updatedAt);

  const refusals = [
    [{ id: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5b', name: 'X', document: bonjour() }, 'Bloc réutilisable introuvable.'],
    [{ name: 'X', document: bonjour({ nodes: [] }) }, null],
  ];
  for (const [fields, error] of refusals) {
    const reply = await engine.request({ action: 'saveComposition', guildId: GUILD, ...fields });
    assert.equal(reply.ok, false);
    if (error) assert.equal(reply.error, error);
  }
  assert.equal((await engine.result({ action: 'listCompositions', guildId: GUILD })).length, 1);
});

test('a stored row damaged on disk is left out of its list, and hides none of the others', async (t) => {
  const { engine } = await connectedBot(t);
  const act = (action, keys) => engine.result({ action, guildId: GUILD, ...keys });
  const command = (name) => act('saveWorkflow', { draft: bonjour({ name }) });
  const kept = await command('gardee');
  const cut = await command('coupee');
  const flipped = await command('retournee');
  const unlinked = await command('deliee');
  for (const { id } of [cut, flipped]) await act('publishWorkflow', { id });
  await act('saveComposition', { name: 'Accueil', document: bonjour() });
  const notUtf8 = await act('saveComposition', { name: 'Départ', document: bonjour() });
  await act('saveSchedule', { schedule: reminder({ name: 'Gardée' }) });
  const cutSchedule = await act('saveSchedule', { schedule: reminder({ name: 'Coupée' }) });

  const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
  for (const [damage, id] of [
    [
      'UPDATE workflows SET draft = substr(draft, 1, length(draft) / 2), published = substr(published, 1, length(published) / 2)',
      cut.id,
    ],
    ['UPDATE workflows SET published = replace(published, \'"nodes"\', \'"noder"\')', flipped.id],
    // Past what a list shows: listed, left out by the pages' own check of each document, and by an export.
    ['UPDATE workflows SET draft = replace(draft, \'"edges"\', \'"edger"\')', unlinked.id],
    [
      "UPDATE compositions SET document = CAST(replace(CAST(document AS BLOB), CAST('Bonjour' AS BLOB), X'C26F6E6A6F7572') AS TEXT)",
      notUtf8.id,
    ],
    ['UPDATE schedules SET schedule = substr(schedule, 1, length(schedule) / 2)', cutSchedule.id],
  ]) {
    db.prepare(`${damage} WHERE id = ?`).run(id);
  }
  db.close();

  assert.deepEqual(
    (await act('listWorkflows')).map((record) => record.draft.name),
    ['gardee', 'deliee'],
  );
  const exported = await act('exportGuild');
  assert.deepEqual(
    [exported.workflows.map(({ draft }) => draft.name), exported.compositions.map(({ name }) => name)],
    [['gardee'], ['Accueil']],
  );
  await act('importGuild', { guildId: OTHER_GUILD, backup: exported });
  assert.deepEqual(
    (await act('listCompositions')).map((record) => record.name),
    ['Accueil'],
  );
  assert.deepEqual(
    (await act('listSchedules')).map((item) => item.name),
    ['Gardée'],
  );
  const published = await act('publishWorkflow', { id: kept.id });
  assert.equal(published.publishedRevision, 1, 'a command whose name cannot be read holds no other back');
});

/**
 * What damages a server's stored settings on disk, as the new text of each table's `config`: the same
 * damage to the modules' document and to the tickets' one.
 */
const settingsDamages = [
  {
    name: 'cut short',
    modules: 'substr(config, 1, length(config) / 2)',
    tickets: 'substr(config, 1, length(config) / 2)',
  },
  {
    name: 'a byte that is not UTF-8 in a text',
    modules: `CAST(replace(CAST(config AS BLOB), CAST('"title":"' AS BLOB), CAST('"title":"' AS BLOB) || X'C2') AS TEXT)`,
    tickets: `CAST(replace(CAST(config AS BLOB), CAST('"title":"' AS BLOB), CAST('"title":"' AS BLOB) || X'C2') AS TEXT)`,
  },
  {
    name: 'a flipped bit that changes a key',
    modules: `replace(config, '"departure"', '"departurd"')`,
    tickets: `replace(config, '"maxOpenPerMember"', '"maxOpenPerMembes"')`,
  },
  {
    name: 'a value of the wrong shape',
    modules: `json_set(config, '$.welcome.enabled', 'oui')`,
    tickets: `json_set(config, '$.maxOpenPerMember', 'un')`,
  },
];

test('settings damaged on disk are refused to the desktop, left out of an export, and can be saved again', async (t) => {
  const { engine } = await connectedBot(t);
  const act = (action, keys) => engine.result({ action, guildId: GUILD, ...keys });
  const defaults = await engine.result({ action: 'loadModules', guildId: OTHER_GUILD });
  const moduleSettings = structuredClone(defaults);
  moduleSettings.welcome = { ...moduleSettings.welcome, enabled: true, channelId: CHANNEL };
  const damaged = { ok: false, error: 'Données enregistrées endommagées : elles ne peuvent pas être affichées.' };
  for (const damage of settingsDamages) {
    await act('saveModules', { config: moduleSettings });
    await act('saveTickets', { config: tickets });
    const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
    db.exec(`UPDATE guild_modules SET config = ${damage.modules}`);
    db.exec(`UPDATE ticket_settings SET config = ${damage.tickets}`);
    db.close();

    assert.deepEqual(await engine.request({ action: 'loadModules', guildId: GUILD }), damaged, damage.name);
    assert.deepEqual(await engine.request({ action: 'loadTickets', guildId: GUILD }), damaged, damage.name);
    const exported = await act('exportGuild');
    assert.deepEqual([exported.modules, exported.tickets], [defaults, null], damage.name);
    await act('importGuild', { guildId: OTHER_GUILD, backup: exported });

    await act('saveModules', { config: moduleSettings });
    await act('saveTickets', { config: tickets });
    assert.deepEqual(await act('loadModules'), moduleSettings, damage.name);
    assert.deepEqual(await act('loadTickets'), tickets, damage.name);
  }
});

test('a server export holds no token and imports into another server as the same settings', async (t) => {
  const { discord, engine } = await connectedBot(t);
  const modules = await engine.result({ action: 'loadModules', guildId: GUILD });
  modules.moderation = { enabled: true, logChannelId: CHANNEL };
  await engine.result({ action: 'saveModules', guildId: GUILD, config: modules });
  await engine.result({ action: 'saveTickets', guildId: GUILD, config: tickets });
  await engine.result({ action: 'saveSchedule', guildId: GUILD, schedule: reminder() });
  await engine.result({ action: 'saveComposition', guildId: GUILD, name: 'Accueil', document: bonjour() });
  await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: bonjour() });

  const exported = await engine.result({ action: 'exportGuild', guildId: GUILD });
  assert.ok(!JSON.stringify(exported).includes(discord.token));
  // Ids typed by hand into the file: canonical text, whatever their version and variant digits.
  exported.workflows[0].id = '12345678-1234-1234-1234-123456789abc';
  exported.compositions[0].id = '12345678-1234-1234-1234-123456789abd';
  exported.schedules[0].id = '12345678-1234-1234-1234-123456789abe';
  const imported = await engine.result({ action: 'importGuild', guildId: OTHER_GUILD, backup: exported });
  assert.deepEqual(imported, modules);

  const again = await engine.result({ action: 'exportGuild', guildId: OTHER_GUILD });
  const comparable = ({ exportedAt, guildId, ...rest }) => rest;
  assert.deepEqual(comparable(again), comparable(exported));
});

test('an import with a fault anywhere is refused whole and writes nothing', async (t) => {
  const { engine } = await connectedBot(t);
  const exported = await engine.result({ action: 'exportGuild', guildId: GUILD });
  const good = { ...exported, schedules: [{ ...reminder(), id: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5b' }] };
  const badModules = structuredClone(good.modules);
  badModules.welcome.color = 'violet';
  const cases = [
    [{ ...good, token: 'x' }, 'Fichier d’export Vorlane invalide. Clé inconnue : export.token.'],
    [{ ...good, format: 'autre' }, 'Fichier d’export Vorlane invalide.'],
    [{ ...good, modules: badModules }, 'Modules : Couleur invalide (#RRGGBB).'],
    [
      {
        ...good,
        workflows: [{ id: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5c', enabled: true, draft: bonjour({ name: 'ping' }) }],
      },
      'Commande 1 : Ce nom est réservé au système.',
    ],
    ['texte', 'Fichier d’export Vorlane invalide. Objet attendu : export.'],
    [{ ...good, schedules: {} }, 'Fichier d’export Vorlane invalide. Liste attendue : schedules.'],
    [
      {
        ...good,
        workflows: [{ id: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5c', enabled: true, draft: bonjour() }],
        schedules: [
          {
            ...reminder({
              kind: 'workflow',
              workflowId: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5d',
              actorId: '400000000000000001',
            }),
            id: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5b',
          },
        ],
      },
      'Commande introuvable.',
    ],
  ];
  for (const [backup, error] of cases) {
    assert.deepEqual(
      await engine.request({ action: 'importGuild', guildId: OTHER_GUILD, backup }),
      { ok: false, error },
      error,
    );
  }
  assert.deepEqual(await engine.result({ action: 'listSchedules', guildId: OTHER_GUILD }), []);
  assert.deepEqual(
    await engine.result({ action: 'listWorkflows', guildId: OTHER_GUILD }),
    [],
    'commands written before the fault are rolled back',
  );
});

test('an export always comes back through the import: a dozen long commands pass, settings past the relay’s bound are refused clearly', async (t) => {
  const { engine } = await connectedBot(t);
  const RELAY_BOUND = 262_144;
  const longCommand = (n) => {
    const document = bonjour({ name: `commande${n}` });
    const texts = Array.from({ length: 7 }, (_, i) => ({
      id: `m${i}`,
      position: { x: 680 + 300 * i, y: 150 },
      kind: 'message',
      data: { text: String.fromCharCode(97 + n).repeat(1800) },
    }));
    document.nodes.push(...texts);
    document.edges = [
      document.edges[0],
      ...texts.map((node, i) => ({
        id: `e${i}`,
        source: i === 0 ? 'message' : `m${i - 1}`,
        target: node.id,
        branch: 'next',
      })),
    ];
    return document;
  };
  for (let n = 0; n < 12; n += 1)
    await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: longCommand(n) });
  const backup = await engine.result({ action: 'exportGuild', guildId: GUILD });
  const request = { action: 'importGuild', guildId: OTHER_GUILD, backup };
  assert.ok(Buffer.byteLength(JSON.stringify(backup, null, 2)) > 150_000, 'a large export');
  assert.ok(Buffer.byteLength(JSON.stringify(request)) <= RELAY_BOUND);
  await engine.result(request);
  assert.equal((await engine.result({ action: 'listWorkflows', guildId: OTHER_GUILD })).length, 12);

  for (let n = 12; n < 20; n += 1)
    await engine.result({ action: 'saveWorkflow', guildId: GUILD, draft: longCommand(n) });
  assert.deepEqual(await engine.request({ action: 'exportGuild', guildId: GUILD }), {
    ok: false,
    error:
      'Export impossible : les réglages de ce serveur dépassent 256 Ko une fois écrits et ne pourraient pas être réimportés. Supprimez des commandes ou des blocs réutilisables inutilisés, puis réessayez.',
  });
});
