import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { ANNOUNCES, GUILD_ID, MEMBER_ID, MEMBER_ROLE, STAFF } from './support/discord-guild.mjs';
import { command, connectedBot, message, publishCommand, trigger } from './support/discord-bot.mjs';
import { REFUSALS, invalidFormBody } from './support/discord-rules.mjs';

/** The engine's interaction callback, reduced to what the member sees. */
async function answerOf(run) {
  const { type, data } = (await run.callback).body;
  return { type, content: data?.content, ephemeral: ((data?.flags ?? 0) & 64) === 64 };
}

const guildCommands = (discord) => [...discord.commands.values()].filter((c) => c.guild_id === GUILD_ID);

test(
  'a published command is kept by its Discord id: a rename edits it, /ping stays, inspection follows Discord',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    assert.equal((await bot.engine.request({ action: 'publishPing', guildId: GUILD_ID })).ok, true);

    const saved = await bot.act('saveWorkflow', { draft: command('bonjour', trigger(), [message('Salut')]) });
    const unpublished = await bot.act('inspectWorkflow', { id: saved.id });
    assert.deepEqual(unpublished, {
      status: 'not_published',
      checkedAt: unpublished.checkedAt,
      expectedName: 'bonjour',
    });
    assert.ok(Date.parse(unpublished.checkedAt) > 0);
    const published = await bot.act('publishWorkflow', { id: saved.id });
    assert.equal(published.publishedRevision, 1);
    assert.equal(published.published.name, 'bonjour');
    const [first] = guildCommands(discord).filter((c) => c.name === 'bonjour');
    assert.equal((await bot.act('inspectWorkflow', { id: saved.id })).status, 'registered');

    const renamed = await bot.act('saveWorkflow', {
      id: saved.id,
      expectedRevision: 1,
      draft: command('salut', trigger(), [message('Salut')]),
    });
    assert.equal((await bot.act('publishWorkflow', { id: saved.id })).publishedRevision, renamed.revision);
    assert.deepEqual(
      guildCommands(discord)
        .map((c) => [c.id === first.id, c.name])
        .sort(),
      [
        [false, 'ping'],
        [true, 'salut'],
      ],
    );
    assert.equal(
      discord.requests.filter((r) => r.method === 'PUT').length,
      0,
      'the server’s commands are never overwritten as a whole',
    );
    for (const c of guildCommands(discord))
      assert.deepEqual(
        [c.contexts, c.dm_permission],
        [[0], true],
        `/${c.name} is server-only without the deprecated field`,
      );

    first.name = 'autre';
    assert.deepEqual(
      await bot
        .act('inspectWorkflow', { id: saved.id })
        .then(({ status, actualName, expectedName }) => ({ status, actualName, expectedName })),
      {
        status: 'different_name',
        actualName: 'autre',
        expectedName: 'salut',
      },
    );
    discord.commands.delete(first.id);
    assert.equal((await bot.act('inspectWorkflow', { id: saved.id })).status, 'missing');
    await bot.act('publishWorkflow', { id: saved.id });
    assert.deepEqual(
      guildCommands(discord)
        .map((c) => c.name)
        .sort(),
      ['ping', 'salut'],
    );
    assert.equal((await bot.act('inspectWorkflow', { id: saved.id })).status, 'registered');
  },
);

test(
  '/bonjour runs its published version, acknowledged at once and answered in the ephemeral reply',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const starter = command('bonjour', trigger({ ephemeral: true }), [
      message('Bonjour {username} ! Bienvenue sur {server}. {count} membres.'),
    ]);
    const record = await publishCommand(bot, starter);
    await bot.act('saveWorkflow', {
      id: record.id,
      expectedRevision: record.revision,
      draft: command('bonjour', trigger(), [message('Brouillon')]),
    });

    const run = discord.slash('bonjour');
    assert.deepEqual(await answerOf(run), { type: 5, content: undefined, ephemeral: true });
    const reply = await discord.waitForMessage((m) => m.content.startsWith('Bonjour'));
    assert.equal(reply.content, 'Bonjour membre ! Bienvenue sur Serveur de test. 42 membres.');
    const edit = discord.requests.find((r) => r.path.endsWith(`/${run.token}/messages/%40original`));
    assert.deepEqual(edit.body.allowed_mentions, { parse: [] });
    assert.ok(!discord.messages.some((m) => m.content === 'Brouillon'), 'the draft never runs');
  },
);

test(
  'a menu waits for the member who ran the command, and the run ends when nobody answers in time',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { environment: { VORLANE_INTERACTION_TIMEOUT_MS: '1500' } });
    const { discord } = bot;
    const menu = {
      id: 'menu',
      kind: 'menu',
      data: {
        text: 'Votre choix ?',
        options: [
          { label: 'Option A', value: 'a' },
          { label: 'Option B', value: 'b' },
        ],
      },
    };
    const document = command(
      'choix',
      trigger(),
      [
        menu,
        { ...message('A retenu'), id: 'a', linked: false },
        { ...message('B : {var:selection}'), id: 'b', linked: false },
      ],
      [
        ['menu', 'choice:a', 'a'],
        ['menu', 'choice:b', 'b'],
      ],
    );
    await publishCommand(bot, document);

    discord.slash('choix');
    const asked = await discord.waitForMessage((m) => m.content === 'Votre choix ?');
    const menuId = asked.components[0].components[0].custom_id;
    const stranger = discord.click(menuId, { values: ['a'], member: { id: '400000000000000077', username: 'autre' } });
    assert.deepEqual(await answerOf(stranger), {
      type: 4,
      content: 'Seul le membre qui a lancé la commande peut répondre.',
      ephemeral: true,
    });
    const chosen = discord.click(menuId, { values: ['b'] });
    assert.equal((await chosen.callback).body.type, 7, 'the menu message is updated');
    await discord.waitForMessage((m) => m.content === 'B : b');

    discord.slash('choix');
    await discord.waitForMessage((m) => m.content === '❌ Interaction expirée. Relancez la commande.');
    const late = discord.click(menuId, { values: ['a'] });
    assert.equal((await answerOf(late)).content, 'Interaction expirée. Relancez la commande.');
    assert.ok(!discord.messages.some((m) => m.content === 'A retenu'));
  },
);

test(
  'a disabled command, a member outside its roles and a cooldown are refused before anything runs',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const guarded = await publishCommand(
      bot,
      command('reserve', trigger({ allowedRoles: [MEMBER_ROLE], cooldown: 60 }), [message('Accès accordé')]),
    );
    const asMember = { member: { roles: [MEMBER_ROLE] } };

    assert.deepEqual(await answerOf(discord.slash('reserve')), {
      type: 4,
      content: 'Votre rôle ne permet pas d’utiliser cette commande.',
      ephemeral: true,
    });
    assert.equal((await answerOf(discord.slash('reserve', asMember))).type, 5);
    await discord.waitForMessage((m) => m.content === 'Accès accordé');
    assert.match(
      (await answerOf(discord.slash('reserve', asMember))).content,
      /^Patientez encore (59|60) s avant de relancer cette commande\.$/,
    );

    await bot.act('setWorkflowEnabled', { id: guarded.id, enabled: false });
    assert.equal((await answerOf(discord.slash('reserve', asMember))).content, 'Cette commande est désactivée.');
    const publishDisabled = await bot.ask('publishWorkflow', { id: guarded.id });
    assert.deepEqual(publishDisabled, { ok: false, error: 'Réactivez cette commande avant de la publier.' });
    assert.equal(discord.messages.filter((m) => m.content === 'Accès accordé').length, 1);
  },
);

test(
  'the blocks act on Discord: values, roles, channels, direct messages, log; channel blocks need Manage Channels',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const manageChannels = String(1n << 4n);
    const blocks = [
      { kind: 'setVariable', data: { key: 'base', value: '{option:nom}' } },
      { kind: 'data', data: { key: 'points', scope: 'member', operation: 'add', value: '5', result: 'points' } },
      { kind: 'math', data: { left: '{var:points}', calculation: 'multiply', right: '2', result: 'double' } },
      { id: 'seuil', kind: 'compare', data: { left: '{var:double}', operator: 'gte', right: '10' } },
      {
        id: 'score',
        kind: 'embed',
        data: { title: 'Score {var:double}', description: 'Pour {var:base}', color: '#00FF00' },
        linked: false,
      },
      { kind: 'addRole', data: { roleId: MEMBER_ROLE } },
      { kind: 'createChannel', data: { name: 'atelier', type: 'text', parentId: '' } },
      { kind: 'sendChannel', data: { channelId: '{var:channel_id}', text: 'Ouvert par {username}' } },
      { kind: 'directMessage', data: { text: 'Message privé' } },
      { kind: 'log', data: { text: 'Journal {var:double}' } },
      { kind: 'renameChannel', data: { channelId: '{var:channel_id}', name: 'atelier-2' } },
      { kind: 'deleteChannel', data: { channelId: '{var:channel_id}' } },
      { id: 'fin', kind: 'stop', data: {}, linked: false },
    ];
    const options = [{ name: 'nom', description: 'Nom', kind: 'string', required: true }];
    await publishCommand(
      bot,
      command('tout', trigger({ options }), blocks, [
        ['seuil', 'true', 'score'],
        ['seuil', 'false', 'fin'],
      ]),
    );
    const nom = [{ type: 3, name: 'nom', value: 'Alice' }];

    discord.slash('tout', { options: nom, member: { permissions: manageChannels } });
    assert.equal((await discord.waitForMessage((m) => m.embeds.length > 0)).embeds[0].title, 'Score 10');
    await discord.waitForRequest((r) => r.method === 'DELETE' && r.path.startsWith('/api/v10/channels/'));
    const [made] = discord.channelsMade;
    assert.equal(made.name, 'atelier-2');
    assert.equal((await discord.waitForMessage((m) => m.channel_id === made.id)).content, 'Ouvert par membre');
    assert.ok(discord.requests.some((r) => r.method === 'PUT' && r.path.endsWith(`/roles/${MEMBER_ROLE}`)));
    assert.ok(discord.messages.some((m) => m.content === 'Message privé' && m.channel_id.startsWith('5')));
    const status = await bot.engine.waitForStatus((s) => s.logs.some((l) => l.message === '/tout : Journal 10'));
    assert.ok(status);

    discord.slash('tout', { options: nom });
    await discord.waitForMessage((m) => m.embeds[0]?.title === 'Score 20');
    await discord.waitForMessage(
      (m) => m.content === '❌ Vous devez avoir la permission Gérer les salons pour cette action.',
    );
    assert.equal(discord.channelsMade.length, 1);
  },
);

test(
  'a condition on a role reads the roles that the run itself gave or took, as the preview does',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const hasRole = (id) => ({ id, kind: 'condition', data: { field: 'memberHasRole', value: MEMBER_ROLE } });
    const unlinked = (text, id) => ({ ...message(text, id), linked: false });
    const blocks = [
      { kind: 'addRole', data: { roleId: MEMBER_ROLE } },
      hasRole('apresAjout'),
      unlinked('Ajout vu', 'ajoutVu'),
      unlinked('Ajout manqué', 'ajoutManque'),
      { id: 'retrait', kind: 'removeRole', data: { roleId: MEMBER_ROLE }, linked: false },
      hasRole('apresRetrait'),
      unlinked('Retrait manqué', 'retraitManque'),
      unlinked('Retrait vu', 'retraitVu'),
    ];
    await publishCommand(
      bot,
      command('roles', trigger(), blocks, [
        ['apresAjout', 'true', 'ajoutVu'],
        ['apresAjout', 'false', 'ajoutManque'],
        ['ajoutVu', 'next', 'retrait'],
        ['ajoutManque', 'next', 'retrait'],
        ['apresRetrait', 'true', 'retraitManque'],
        ['apresRetrait', 'false', 'retraitVu'],
      ]),
    );

    for (const roles of [[], [MEMBER_ROLE]]) {
      const sent = discord.messages.length;
      discord.slash('roles', { member: { roles } });
      await discord.waitForMessage((m) => m.content.startsWith('Retrait') && discord.messages.indexOf(m) >= sent);
      const said = discord.messages.slice(sent).map((m) => m.content);
      assert.deepEqual(said.filter(Boolean), ['Ajout vu', 'Retrait vu'], `member holding ${roles.length} role(s)`);
    }
    const changes = discord.requests.filter((r) => r.path.endsWith(`/roles/${MEMBER_ROLE}`)).map((r) => r.method);
    assert.deepEqual(changes, ['PUT', 'DELETE', 'PUT', 'DELETE']);
  },
);

test(
  'buttons lead to a form, opened again after it was closed, whose answers become variables',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const buttons = [
      { label: 'Oui', value: 'oui', style: 'success' },
      { label: 'Non', value: 'non', style: 'danger' },
    ];
    const fields = [{ key: 'prenom', label: 'Prénom', required: true, paragraph: false }];
    const blocks = [
      { id: 'question', kind: 'button', data: { text: 'Vous inscrire ?', label: 'Continuer', buttons } },
      {
        id: 'form',
        kind: 'form',
        data: { title: 'Inscription', buttonLabel: 'Ouvrir le formulaire', fields },
        linked: false,
      },
      message('Merci {var:prenom} ({var:selection})', 'merci'),
      { ...message('Tant pis', 'non'), linked: false },
    ];
    await publishCommand(
      bot,
      command('inscription', trigger(), blocks, [
        ['question', 'choice:oui', 'form'],
        ['question', 'choice:non', 'non'],
      ]),
    );

    discord.slash('inscription');
    const question = await discord.waitForMessage((m) => m.content === 'Vous inscrire ?');
    assert.deepEqual(
      question.components[0].components.map((b) => [b.label, b.style]),
      [
        ['Oui', 3],
        ['Non', 4],
      ],
    );
    discord.click(question.components[0].components[0].custom_id);
    const opener = await discord.waitForMessage((m) => m.content === 'Inscription');
    const opening = opener.components[0].components[0].custom_id;
    const closedUnanswered = await discord.click(opening).callback;
    assert.equal(closedUnanswered.body.type, 9);
    const modal = await discord.click(opening).callback;
    assert.equal(modal.body.type, 9, 'the button opens the form again');
    assert.deepEqual(modal.body.data.components[0].components[0].label, 'Prénom');
    const submitted = discord.submit(modal.body.data.custom_id, { prenom: 'Alice' });
    assert.equal((await submitted.callback).body.type, 6);
    await discord.waitForMessage((m) => m.content === 'Merci Alice (oui)');
    assert.ok(!discord.messages.some((m) => m.content === 'Tant pis'));
  },
);

test(
  'buttons, menus and forms fit Discord’s component limits with the longest ids and values the editor accepts',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const value = (i) => `v${i}`.padEnd(32, 'v');
    const blockId = (c) => c.repeat(64);
    const buttons = Array.from({ length: 25 }, (_, i) => ({
      label: `${i}`.padEnd(80, 'b'),
      value: value(i),
      style: 'primary',
    }));
    const options = Array.from({ length: 25 }, (_, i) => ({ label: `${i}`.padEnd(80, 'o'), value: value(i) }));
    const fields = Array.from({ length: 5 }, (_, i) => ({
      key: `champ_${i}`,
      label: `${i}`.padEnd(45, 'l'),
      required: true,
      paragraph: i % 2 === 0,
    }));
    const blocks = [
      { id: blockId('b'), kind: 'button', data: { text: 'Boutons', label: 'x', buttons } },
      { id: blockId('m'), kind: 'menu', data: { text: 'Menu', options }, linked: false },
      {
        id: blockId('f'),
        kind: 'form',
        data: { title: 'F'.repeat(45), buttonLabel: 'O'.repeat(80), fields },
        linked: false,
      },
      { ...message('Fini : {var:selection} {var:champ_4}', 'fin'), linked: false },
    ];
    const edges = [
      ...buttons.map((b) => [blockId('b'), `choice:${b.value}`, blockId('m')]),
      ...options.map((o) => [blockId('m'), `choice:${o.value}`, blockId('f')]),
      [blockId('f'), 'next', 'fin'],
    ];
    await publishCommand(bot, command('limites', trigger(), blocks, edges));

    discord.slash('limites');
    const question = await discord.waitForMessage((m) => m.content === 'Boutons');
    assert.equal(question.components.length, 5);
    discord.click(question.components[4].components[4].custom_id);
    const menu = await discord.waitForMessage((m) => m.content === 'Menu');
    discord.click(menu.components[0].components[0].custom_id, { values: [value(24)] });
    const opener = await discord.waitForMessage((m) => m.content === 'F'.repeat(45));
    const modal = await discord.click(opener.components[0].components[0].custom_id).callback;
    assert.equal(modal.body.type, 9);
    discord.submit(modal.body.data.custom_id, Object.fromEntries(fields.map((f) => [f.key, 'ok'])));
    await discord.waitForMessage((m) => m.content === `Fini : ${value(24)} ok`);
    assert.deepEqual(discord.refusals, [], 'Discord refused nothing');
    assert.ok(discord.customIds().every((id) => id.length <= 100));
  },
);

test(
  'texts filled past Discord’s limits are cut with “…”; a message left empty fails its run naming the block',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { memberEvents: true });
    const { discord } = bot;
    const texte = { name: 'texte', description: 'Texte', kind: 'string', required: true };
    const long = 'é'.repeat(1000);
    const blocks = [
      message('A{option:texte}{option:texte}{option:texte}'),
      { kind: 'embed', data: { title: 'T{option:texte}', description: '{option:texte}'.repeat(5), color: '#823BE5' } },
      message('{var:rien}', 'vide'),
    ];
    await publishCommand(bot, command('remplir', trigger({ options: [texte] }), blocks));
    discord.slash('remplir', { options: [{ type: 3, name: 'texte', value: long }] });
    const text = await discord.waitForMessage((m) => m.content.startsWith('Aé'));
    assert.equal(text.content, `A${'é'.repeat(1998)}…`);
    const embed = (await discord.waitForMessage((m) => m.embeds.length > 0)).embeds[0];
    assert.deepEqual(
      [embed.title.length, embed.title.at(-1), embed.description.length, embed.description.at(-1)],
      [256, '…', 4096, '…'],
    );
    const failure =
      'Le bloc « Envoyer un message » (vide) ne donne qu’un message vide une fois ses variables remplies.';
    await discord.waitForMessage((m) => m.content === `❌ ${failure}`);
    const { logs } = await bot.engine.request({ action: 'status' }).then((r) => r.data);
    assert.equal(logs.at(-1).message, `/remplir : ${failure}`);

    const welcome = {
      enabled: true,
      channelId: ANNOUNCES,
      text: '{server}'.repeat(200),
      embed: false,
      title: '',
      color: '#823BE5',
    };
    const modules = await bot.act('loadModules');
    await bot.act('saveModules', { config: { ...modules, welcome } });
    discord.memberJoins({ id: '400000000000000070', username: 'arrivée' });
    const greeted = await discord.waitForMessage((m) => m.channel_id === ANNOUNCES);
    assert.deepEqual([greeted.content.length, greeted.content.at(-1)], [2000, '…']);
    assert.deepEqual(discord.refusals, [], 'Discord refused nothing');
  },
);

test(
  'Discord’s refusals reach the member in French with the field and limit they name, Discord’s words only the log; a short rate limit is waited out',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await publishCommand(
      bot,
      command('annoncer', trigger(), [{ kind: 'sendChannel', data: { channelId: ANNOUNCES, text: 'Annonce' } }]),
    );
    const announces = new RegExp(`^/channels/${ANNOUNCES}/messages$`);
    // What the member reads is French; Discord's own words follow in the log only.
    const cases = [
      [
        invalidFormBody([
          { path: ['embeds', 0, 'title'], code: 'BASE_TYPE_MAX_LENGTH', message: 'Must be 256 or fewer in length.' },
        ]),
        'Discord a refusé le champ « embeds[0].title » : au plus 256 caractères.',
        'Must be 256 or fewer in length.',
      ],
      [
        invalidFormBody([{ path: ['parent_id'], code: 'CHANNEL_PARENT_INVALID_TYPE', message: 'Not a category' }]),
        'Discord a refusé le champ « parent_id ».',
        'Not a category',
      ],
      [
        REFUSALS.emptyMessage(),
        'Discord refuse un message vide : le message n’a plus de texte une fois ses variables remplies.',
        'Cannot send an empty message',
      ],
    ];
    for (const [refusal, text, discordWords] of cases) {
      discord.refuseOnce(announces, refusal);
      discord.slash('annoncer');
      await discord.waitForMessage((m) => m.content === `❌ ${text}`);
      const { logs } = (await bot.engine.request({ action: 'status' })).data;
      assert.equal(logs.at(-1).message, `/annoncer : ${text} Discord : « ${discordWords} »`);
    }

    discord.rateLimitOnce(announces, 1);
    discord.slash('annoncer');
    const sent = await discord.waitForMessage((m) => m.content === 'Annonce');
    const attempts = discord.requests.filter(
      (r) => r.method === 'POST' && announces.test(r.path.replace('/api/v10', '')),
    );
    assert.ok(attempts.at(-1).at - attempts.at(-2).at >= 1000, 'the retry waits for the time Discord gave');
    assert.equal(sent.channel_id, ANNOUNCES);
  },
);

test(
  'local-base blocks use the connected database atomically, and a reusable block runs its inner blocks',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const inner = command('action', trigger({ ephemeral: true }), [message('Bonjour {var:prenom}')]);
    const blocks = [
      {
        kind: 'composition',
        data: {
          name: 'Salut',
          revision: 1,
          document: inner,
          inputs: [{ key: 'prenom', type: 'string', value: '{username}' }],
          outputs: [],
        },
      },
      { kind: 'database', data: { key: 'argent', scope: 'member', operation: 'add', value: '7', result: 'solde' } },
      { id: 'payer', kind: 'debit', data: { key: 'argent', scope: 'member', amount: '10', result: 'solde' } },
      { ...message('Payé, reste {var:solde}', 'paye'), linked: false },
      { ...message('Solde insuffisant : {var:solde}', 'refus'), linked: false },
    ];
    await publishCommand(
      bot,
      command('payer', trigger(), blocks, [
        ['payer', 'true', 'paye'],
        ['payer', 'false', 'refus'],
      ]),
    );

    discord.slash('payer');
    await discord.waitForMessage((m) => m.content === '❌ Aucune base locale n’est connectée à ce bot.');
    await bot.act('connectDatabase', { mode: 'managed' });
    discord.slash('payer');
    await discord.waitForMessage((m) => m.content === 'Solde insuffisant : 7');
    discord.slash('payer');
    await discord.waitForMessage((m) => m.content === 'Payé, reste 4');
    assert.equal(discord.messages.filter((m) => m.content === 'Bonjour membre').length, 3);
    const { entries } = await bot.act('listDatabaseValues', { search: 'argent', page: 1 });
    assert.deepEqual(entries, [{ owner: MEMBER_ID, key: 'argent', value: '4' }]);
  },
);

test('a channel named by a member’s answer must be one the member can see', { timeout: 30_000 }, async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  const options = [{ name: 'salon', description: 'Salon', kind: 'string', required: true }];
  const blocks = [
    { kind: 'setVariable', data: { key: 'salon', value: '{option:salon}' } },
    { kind: 'sendChannel', data: { channelId: '{var:salon}', text: 'Message de {username}' } },
  ];
  await publishCommand(bot, command('ecrire', trigger({ options }), blocks));
  const salon = (id) => ({ options: [{ type: 3, name: 'salon', value: id }] });

  discord.slash('ecrire', salon(ANNOUNCES));
  assert.equal((await discord.waitForMessage((m) => m.content.startsWith('Message de'))).channel_id, ANNOUNCES);
  discord.slash('ecrire', salon(STAFF));
  await discord.waitForMessage((m) => m.content === '❌ Salon introuvable sur ce serveur.');
  assert.ok(!discord.messages.some((m) => m.channel_id === STAFF));
});

test(
  'a relayed action is answered within one Discord budget even when Discord never answers',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { environment: { VORLANE_DISCORD_BUDGET_MS: '1500' } });
    const { discord } = bot;
    const saved = await bot.act('saveWorkflow', { draft: command('lente', trigger(), [message('Salut')]) });
    discord.silentRoutes.push(/\/commands/);
    const started = Date.now();
    const reply = await bot.ask('publishWorkflow', { id: saved.id });
    assert.deepEqual(reply, {
      ok: false,
      error: 'Discord ne répond pas assez vite : l’action a été interrompue. Réessayez plus tard.',
    });
    assert.ok(Date.now() - started < 5000, 'answered at the end of the budget');
    discord.silentRoutes.length = 0;
    assert.equal(
      (await bot.act('publishWorkflow', { id: saved.id })).publishedRevision,
      1,
      'the next request has its own budget',
    );
  },
);

test('a command that doubles a variable ends at the bound of a filled text, before its message', async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  const set = (value) => ({ kind: 'setVariable', data: { key: 'a', value } });
  const doubling = command('doubler', trigger(), [
    set('xy'),
    ...Array.from({ length: 22 }, () => set('{var:a}{var:a}')),
    message('Fin : {var:a}'),
  ]);
  doubling.nodes.forEach((node, index) => (node.position = { x: index * 300, y: 0 }));
  await publishCommand(bot, doubling);

  discord.slash('doubler');
  const answer = await discord.waitForMessage((m) => m.content.startsWith('❌') || m.content.startsWith('Fin'));
  assert.equal(answer.content, '❌ Texte trop long une fois ses variables remplies (6 000 caractères maximum).');
});

test(
  'a member runs a published copy only when it is whole, whatever became of its draft on disk',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord, engine } = bot;
    const published = await publishCommand(
      bot,
      command('etapes', trigger(), [message('Étape 1', 'one'), message('Étape 2', 'two')]),
    );
    const damage = (sql) => {
      const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
      db.prepare(`UPDATE workflows SET ${sql} WHERE id = ?`).run(published.id);
      db.close();
    };

    damage('draft = substr(draft, 1, length(draft) / 2)');
    assert.deepEqual(await answerOf(discord.slash('etapes')), { type: 5, content: undefined, ephemeral: false });
    await discord.waitForMessage((m) => m.content === 'Étape 2');

    // The link to the second message points nowhere: the copy is no whole document any more.
    damage('published = replace(published, \'"target":"two"\', \'"target":"twa"\')');
    assert.deepEqual(await answerOf(discord.slash('etapes')), {
      type: 4,
      content: 'Le moteur n’a pas pu traiter la demande.',
      ephemeral: true,
    });
    assert.equal(discord.messages.filter((m) => m.content === 'Étape 1').length, 1, 'no block of it ran');
  },
);
