import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { setTimeout as pause } from 'node:timers/promises';
import { test } from 'node:test';
import { ANNOUNCES, DiscordGuild, GENERAL, GUILD_ID, MEMBER_ROLE } from './support/discord-guild.mjs';
import { EngineProcess, temporaryFolder } from './support/engine-process.mjs';
import { command, connectedBot, message, publishCommand, trigger } from './support/discord-bot.mjs';

const MINUTE = 60_000;
const ACTOR = '400000000000000066';

function schedule(keys) {
  return { name: 'Rappel', channelId: GENERAL, text: 'Rappel', intervalMinutes: 0, enabled: true, ...keys };
}

/** Asks for the schedules until the one named `name` satisfies `test`. */
async function scheduleWhen(bot, name, test) {
  for (;;) {
    const found = (await bot.act('listSchedules')).find((item) => item.name === name);
    if (found && test(found)) return found;
    await pause(25);
  }
}

const finished = (item) => item.lastStatus !== undefined && item.lastStatus !== 'Envoi en cours…';

test(
  'messages go out at their time: once, or repeating with missed times merged; a rate limit is reported',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const now = Date.now();
    discord.rateLimitedChannels.add(ANNOUNCES);
    await bot.act('saveSchedule', {
      schedule: schedule({ name: 'Une fois', text: 'Une seule fois', nextAt: new Date(now - 1000).toISOString() }),
    });
    await bot.act('saveSchedule', {
      schedule: schedule({
        name: 'Toutes les 10 min',
        text: 'Régulier',
        nextAt: new Date(now - 65 * MINUTE).toISOString(),
        intervalMinutes: 10,
      }),
    });
    await bot.act('saveSchedule', {
      schedule: schedule({ name: 'Limité', channelId: ANNOUNCES, nextAt: new Date(now - 1000).toISOString() }),
    });
    await bot.act('saveSchedule', {
      schedule: schedule({ name: 'Plus tard', text: 'Demain', nextAt: new Date(now + 24 * 60 * MINUTE).toISOString() }),
    });

    const once = await scheduleWhen(bot, 'Une fois', finished);
    assert.match(once.lastStatus, /^Envoyé le \d{4}-\d{2}-\d{2} \d{2}:\d{2} UTC$/);
    assert.equal(once.enabled, false, 'a one-time schedule does not run again');

    const repeating = await scheduleWhen(bot, 'Toutes les 10 min', finished);
    assert.match(repeating.lastStatus, /^Envoyé le .* UTC · 7 échéances regroupées$/);
    assert.equal(repeating.enabled, true);
    assert.equal(Date.parse(repeating.nextAt), Date.parse(new Date(now - 65 * MINUTE).toISOString()) + 70 * MINUTE);

    const limited = await scheduleWhen(bot, 'Limité', finished);
    assert.match(
      limited.lastStatus,
      /^Échec le .* UTC : Discord limite les envois du bot pour le moment\. Réessayez plus tard\.$/,
    );

    assert.deepEqual(discord.messages.map((m) => m.content).sort(), ['Régulier', 'Une seule fois']);
    assert.equal((await bot.engine.request({ action: 'status' })).data.status, 'connected');
    assert.equal((await bot.act('listSchedules')).find((item) => item.name === 'Plus tard').lastStatus, undefined);
  },
);

test(
  'a scheduled command runs as its member only while it is published and the member may run it',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    discord.knownMembers.set(ACTOR, { username: 'planifie', roles: [MEMBER_ROLE] });
    const record = await publishCommand(
      bot,
      command(
        'annonce',
        trigger({
          allowedRoles: [MEMBER_ROLE],
          options: [{ name: 'sujet', description: 'Sujet', kind: 'string', required: true }],
        }),
        [message('Annonce de {username} : {option:sujet}')],
      ),
    );
    const due = new Date(Date.now() - 1000).toISOString();
    const workflow = { kind: 'workflow', workflowId: record.id, parameters: { sujet: 'réunion' }, nextAt: due };

    await bot.act('saveSchedule', { schedule: schedule({ ...workflow, name: 'Autorisé', actorId: ACTOR }) });
    await bot.act('saveSchedule', {
      schedule: schedule({ ...workflow, name: 'Sans rôle', actorId: '400000000000000067' }),
    });
    discord.knownMembers.set('400000000000000067', { username: 'sansrole', roles: [] });

    assert.match((await scheduleWhen(bot, 'Autorisé', finished)).lastStatus, /^Commande exécutée le /);
    assert.equal(
      (await discord.waitForMessage((m) => m.content.startsWith('Annonce'))).content,
      'Annonce de planifie : réunion',
    );
    assert.match(
      (await scheduleWhen(bot, 'Sans rôle', finished)).lastStatus,
      /: Votre rôle ne permet pas d’utiliser cette commande\.$/,
    );

    const menu = { id: 'menu', kind: 'menu', data: { text: 'Choix ?', options: [{ label: 'A', value: 'a' }] } };
    const blocks = [message('Avant le menu'), menu, { ...message('Après', 'apres'), linked: false }];
    const interactive = await publishCommand(
      bot,
      command('sondage', trigger(), blocks, [['menu', 'choice:a', 'apres']]),
    );
    await bot.act('saveSchedule', {
      schedule: schedule({
        ...workflow,
        workflowId: interactive.id,
        parameters: {},
        name: 'Interactive',
        actorId: ACTOR,
      }),
    });
    assert.match(
      (await scheduleWhen(bot, 'Interactive', finished)).lastStatus,
      /: les boutons, menus et formulaires interactifs sont exclus des planifications\.$/,
    );
    assert.ok(!discord.messages.some((m) => m.content === 'Avant le menu'), 'nothing is sent before the refusal');

    await bot.act('setWorkflowEnabled', { id: record.id, enabled: false });
    await bot.act('saveSchedule', { schedule: schedule({ ...workflow, name: 'Désactivée', actorId: ACTOR }) });
    assert.match(
      (await scheduleWhen(bot, 'Désactivée', finished)).lastStatus,
      /: la commande n’est plus publiée ou est désactivée\.$/,
    );
    assert.equal(discord.messages.filter((m) => m.content.startsWith('Annonce')).length, 1);
  },
);

test('a schedule damaged on disk is passed over, and the others still go out', { timeout: 30_000 }, async (t) => {
  const bot = await connectedBot(t);
  const { discord, engine } = bot;
  const now = Date.now();
  const damaged = await bot.act('saveSchedule', {
    schedule: schedule({ name: 'Abîmée', nextAt: new Date(now + 24 * 60 * MINUTE).toISOString() }),
  });
  const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
  db.prepare('UPDATE schedules SET schedule = substr(schedule, 1, length(schedule) / 2) WHERE id = ?').run(damaged.id);
  db.close();

  await bot.act('saveSchedule', {
    schedule: schedule({ name: 'Intacte', text: 'Toujours envoyée', nextAt: new Date(now - 1000).toISOString() }),
  });
  const sent = await scheduleWhen(bot, 'Intacte', finished);
  assert.match(sent.lastStatus, /^Envoyé le /);
  assert.deepEqual(
    discord.messages.map((m) => m.content),
    ['Toujours envoyée'],
  );
  const { logs } = (await engine.request({ action: 'status' })).data;
  assert.deepEqual(
    logs.filter((entry) => entry.level === 'error').map((entry) => entry.message),
    [],
  );
});

test('an attempt cut short by the end of the engine is reported and never replayed', { timeout: 30_000 }, async (t) => {
  const discord = await new DiscordGuild().listen();
  const dataFolder = temporaryFolder(t);
  const launch = () => new EngineProcess({ dataFolder, environment: discord.environment() });
  const connect = async (engine) => {
    await engine.request({
      action: 'start',
      token: discord.token,
      applicationId: discord.applicationId,
      memberEvents: false,
    });
    await engine.waitForStatus((status) => status.status === 'connected');
    return { engine, act: (action, keys = {}) => engine.result({ action, guildId: GUILD_ID, ...keys }) };
  };
  const first = await connect(launch());
  discord.silentChannels.add(ANNOUNCES);
  await first.act('saveSchedule', {
    schedule: schedule({
      name: 'Coupé',
      channelId: ANNOUNCES,
      nextAt: new Date(Date.now() - 1000).toISOString(),
      intervalMinutes: 5,
    }),
  });
  await discord.waitForRequest((r) => r.path === `/api/v10/channels/${ANNOUNCES}/messages`);
  first.engine.child.kill('SIGKILL');
  await first.engine.exited;

  const second = await connect(launch());
  t.after(async () => {
    await second.engine.close();
    await discord.close();
  });
  await second.act('saveSchedule', {
    schedule: schedule({ name: 'Témoin', nextAt: new Date(Date.now() - 1000).toISOString() }),
  });
  await discord.waitForMessage((m) => m.content === 'Rappel');
  const cut = (await second.act('listSchedules')).find((item) => item.name === 'Coupé');
  assert.equal(cut.lastStatus, 'Tentative interrompue (non rejouée).');
  assert.ok(Date.parse(cut.nextAt) > Date.now(), 'the next time was moved on before the attempt');
  assert.equal(discord.requests.filter((r) => r.path === `/api/v10/channels/${ANNOUNCES}/messages`).length, 1);
});

test(
  'a one-time schedule that falls due while a stop or a restart waits for Discord to close is sent once the bot is back',
  { timeout: 60_000 },
  async (t) => {
    for (const action of ['stop', 'start']) {
      const bot = await connectedBot(t);
      const { discord, engine } = bot;
      const start = {
        action: 'start',
        token: discord.token,
        applicationId: discord.applicationId,
        memberEvents: false,
      };
      const text = `Due pendant ${action}`;
      // Discord takes its time to close: the wait lasts its whole second, and the schedule falls due
      // at its beginning.
      discord.holdCloseHandshakes();
      const saved = bot.act('saveSchedule', {
        schedule: schedule({ name: action, text, nextAt: new Date(Date.now() - 1000).toISOString() }),
      });
      const answer = engine.request(action === 'stop' ? { action: 'stop' } : start);
      await saved;
      const answered = await answer;
      assert.equal(answered.ok, true, action);
      if (action === 'stop') {
        assert.equal(answered.data.status, 'stopped');
        // Not yet sent, or sent by a turn of the scheduler just before the stop: never failed.
        const { lastStatus = '' } = (await bot.act('listSchedules'))[0];
        assert.doesNotMatch(lastStatus, /^Échec/, 'nothing is attempted while stopped');
        await engine.request(start);
      }
      await engine.waitForStatus((status) => status.status === 'connected');

      const sent = await scheduleWhen(bot, action, finished);
      assert.match(sent.lastStatus, /^Envoyé le /, action);
      assert.equal(sent.enabled, false, action);
      assert.equal(discord.messages.filter((m) => m.content === text).length, 1, action);
    }
  },
);

test(
  'a scheduled command reads its member’s roles as Discord has them now, also after a command changed them',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    discord.knownMembers.set(ACTOR, { username: 'planifie', roles: [] });
    await publishCommand(bot, command('donner', trigger(), [{ kind: 'addRole', data: { roleId: MEMBER_ROLE } }]));
    const blocks = [
      { id: 'roleTenu', kind: 'condition', data: { field: 'memberHasRole', value: MEMBER_ROLE } },
      { ...message('A le rôle', 'oui'), linked: false },
      { ...message('Sans le rôle', 'non'), linked: false },
    ];
    const edges = [
      ['roleTenu', 'true', 'oui'],
      ['roleTenu', 'false', 'non'],
    ];
    const record = await publishCommand(bot, command('verif', trigger({ allowedRoles: [MEMBER_ROLE] }), blocks, edges));
    // The member is seen, without the role, when they run /donner; the role block then gives it.
    discord.slash('donner', { member: { id: ACTOR, username: 'planifie' } });
    await discord.waitForRequest(
      (r) => r.method === 'PUT' && r.path.endsWith(`/members/${ACTOR}/roles/${MEMBER_ROLE}`),
    );
    await discord.waitForRequest((r) => r.method === 'PATCH' && r.path.includes('/webhooks/'));

    const due = new Date(Date.now() - 1000).toISOString();
    const workflow = { kind: 'workflow', workflowId: record.id, parameters: {}, nextAt: due };
    await bot.act('saveSchedule', { schedule: schedule({ ...workflow, name: 'Après le rôle', actorId: ACTOR }) });
    assert.match((await scheduleWhen(bot, 'Après le rôle', finished)).lastStatus, /^Commande exécutée le /);
    assert.deepEqual(
      discord.messages.map((m) => m.content).filter((text) => text.includes('rôle')),
      ['A le rôle'],
    );

    await bot.act('saveSchedule', {
      schedule: schedule({ ...workflow, name: 'Parti', actorId: '400000000000000068' }),
    });
    assert.match(
      (await scheduleWhen(bot, 'Parti', finished)).lastStatus,
      /: membre de la planification introuvable sur ce serveur\.$/,
    );
  },
);
