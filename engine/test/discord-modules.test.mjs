import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import {
  ADMIN_ROLE,
  ANNOUNCES,
  GENERAL,
  GUILD_ID,
  MEMBER_ID,
  MEMBER_ROLE,
  NEWCOMER_ROLE,
} from './support/discord-guild.mjs';
import { connectedBot, ticketSettings } from './support/discord-bot.mjs';
import { modules } from './support/module-settings.mjs';

const MODERATE_MEMBERS = String(1n << 40n);
const NEWCOMER = '400000000000000055';

/** The request that gives a member a role, on Discord's route for that one role. */
const roleGiven = (memberId, roleId) => (r) =>
  r.method === 'PUT' && r.path === `/api/v10/guilds/${GUILD_ID}/members/${memberId}/roles/${roleId}`;

async function answerOf(run) {
  const { type, data } = (await run.callback).body;
  return { type, content: data?.content };
}

test(
  'a new member is welcomed without notification and gets the automatic roles the bot may give; a departure is announced',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { memberEvents: true });
    const { discord } = bot;
    await bot.act('saveModules', {
      config: modules({
        welcome: {
          enabled: true,
          channelId: GENERAL,
          text: 'Bienvenue {user} ({username}) sur {server}, {count} membres. {autre}',
          embed: true,
          title: 'Salut {username}',
        },
        departure: { enabled: true, channelId: ANNOUNCES, text: '{username} a quitté {server}.' },
        autorole: { enabled: true, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE, ADMIN_ROLE] },
      }),
    });

    discord.memberJoins({ id: NEWCOMER, username: 'nouveau' });
    const welcome = await discord.waitForMessage((m) => m.channel_id === GENERAL && m.embeds.length > 0);
    assert.equal(welcome.embeds[0].title, 'Salut nouveau');
    assert.match(
      welcome.embeds[0].description,
      new RegExp(`^Bienvenue <@${NEWCOMER}> \\(nouveau\\) sur Serveur de test, \\d+ membres\\. \\{autre\\}$`),
    );
    const sent = discord.requests.find((r) => r.path === `/api/v10/channels/${GENERAL}/messages`);
    assert.deepEqual(sent.body.allowed_mentions, { parse: [] });
    await discord.waitForRequest(roleGiven(NEWCOMER, MEMBER_ROLE));
    assert.ok(!discord.requests.some(roleGiven(NEWCOMER, ADMIN_ROLE)), 'the administration role is refused');

    const screened = { id: '400000000000000057', username: 'filtré', pending: true };
    const givesRoles = roleGiven(screened.id, MEMBER_ROLE);
    discord.memberJoins(screened);
    await discord.waitForMessage((m) => m.embeds[0]?.title === 'Salut filtré');
    assert.ok(!discord.requests.some(givesRoles), 'no role while Discord screens the member');
    discord.memberPasses(screened);
    await discord.waitForRequest(givesRoles);

    discord.memberLeaves({ id: NEWCOMER, username: 'nouveau' });
    assert.equal(
      (await discord.waitForMessage((m) => m.channel_id === ANNOUNCES)).content,
      'nouveau a quitté Serveur de test.',
    );
  },
);

test(
  'member events reach the modules for members the bot never saw; without member events the engine says so',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { memberEvents: true });
    const { discord } = bot;
    await bot.act('saveModules', {
      config: modules({
        departure: { enabled: true, channelId: ANNOUNCES, text: '{username} est parti.' },
        autorole: { enabled: true, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] },
      }),
    });
    discord.memberLeaves({ id: '400000000000000080', username: 'inconnu' });
    await discord.waitForMessage((m) => m.content === 'inconnu est parti.');
    discord.memberPasses({ id: '400000000000000081', username: 'filtré' });
    await discord.waitForRequest(roleGiven('400000000000000081', MEMBER_ROLE));

    const quiet = await connectedBot(t, { memberEvents: false });
    const config = modules({
      welcome: { enabled: true, channelId: GENERAL },
      autorole: { enabled: true, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] },
    });
    const warning =
      'Sans les événements de membres, ces modules restent sans effet : accueil, rôles automatiques. Activez les événements de membres dans la configuration du bot.';
    assert.deepEqual(await quiet.act('saveModules', { config }), { warnings: [warning] });
    const { logs } = (await quiet.engine.request({ action: 'status' })).data;
    assert.deepEqual([logs.at(-1).level, logs.at(-1).message], ['warn', warning]);
    assert.equal(
      await quiet.act('saveModules', { config: modules() }),
      undefined,
      'nothing to say when no such module is on',
    );
  },
);

test(
  'only the newest rules panel gives its roles; a replaced or disabled panel is refused',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const rules = { enabled: true, channelId: ANNOUNCES, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] };
    assert.deepEqual(await bot.ask('publishRules'), { ok: false, error: 'Activez le règlement avant de le publier.' });
    await bot.act('saveModules', { config: modules({ rules }) });

    await bot.act('publishRules');
    await bot.act('publishRules');
    const panels = discord.messages.filter((m) => m.channel_id === ANNOUNCES);
    assert.equal(panels.length, 2);
    assert.equal(panels[1].embeds[0].title, 'Règlement du serveur');
    const [oldButton, newButton] = panels.map((m) => m.components[0].components[0]);
    assert.equal(newButton.label, 'J’accepte le règlement');

    const replaced = 'Ce panneau de règlement a été remplacé ou désactivé. Utilisez le panneau le plus récent.';
    assert.deepEqual(await answerOf(discord.click(oldButton.custom_id)), { type: 4, content: replaced });
    assert.equal((await answerOf(discord.click(newButton.custom_id))).type, 5);
    await discord.waitForRequest(roleGiven(MEMBER_ID, MEMBER_ROLE));
    await discord.waitForMessage((m) => m.content === 'Vos rôles ont été mis à jour.');

    await bot.act('saveModules', { config: modules({ rules: { ...rules, enabled: false } }) });
    assert.deepEqual(await answerOf(discord.click(newButton.custom_id)), { type: 4, content: replaced });
  },
);

test(
  '/vorlane-mod warns, lists and refuses without the permission; warnings are kept and logged',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await bot.act('saveModules', { config: modules({ moderation: { enabled: true, logChannelId: ANNOUNCES } }) });
    await bot.act('publishModeration');
    const published = [...discord.commands.values()].find((c) => c.name === 'vorlane-mod');
    assert.deepEqual(
      published.options.map((o) => o.name),
      ['warn', 'warnings', 'unwarn', 'timeout', 'untimeout', 'kick', 'ban', 'purge'],
    );

    const moderator = { roles: [ADMIN_ROLE], permissions: MODERATE_MEMBERS };
    const target = { id: NEWCOMER, username: 'fautif' };
    const sub = (name, options) => [{ type: 1, name, options }];
    const member = { type: 6, name: 'membre', value: NEWCOMER };

    discord.slash('vorlane-mod', {
      options: sub('warn', [member, { type: 3, name: 'raison', value: 'Spam' }]),
      members: [target],
      member: moderator,
    });
    await discord.waitForMessage((m) => m.content === `Avertissement n°1 donné à <@${NEWCOMER}>.`);
    const logged = await discord.waitForMessage((m) => m.channel_id === ANNOUNCES);
    assert.equal(logged.content, `⚠️ <@${NEWCOMER}> averti (n°1) : Spam · par <@${MEMBER_ID}>`);

    discord.slash('vorlane-mod', { options: sub('warnings', [member]), members: [target], member: moderator });
    const list = await discord.waitForMessage((m) => m.content.startsWith('Avertissements de'));
    assert.match(list.content, /\nn°1 · \d{4}-\d{2}-\d{2} · Spam$/);

    for (let n = 2; n <= 6; n += 1) {
      discord.slash('vorlane-mod', {
        options: sub('warn', [member, { type: 3, name: 'raison', value: `${n}`.repeat(500) }]),
        members: [target],
        member: moderator,
      });
      await discord.waitForMessage((m) => m.content === `Avertissement n°${n} donné à <@${NEWCOMER}>.`);
    }
    discord.slash('vorlane-mod', { options: sub('warnings', [member]), members: [target], member: moderator });
    const long = await discord.waitForMessage(
      (m) => m.content.startsWith('Avertissements de') && m.content.includes('plus ancien'),
    );
    const shown = long.content
      .split('\n')
      .slice(2)
      .map((line) => line.split(' · ')[0]);
    assert.deepEqual(shown, ['n°4', 'n°5', 'n°6'], 'the most recent that fit, oldest first');
    assert.equal(long.content.split('\n')[1], '… et 3 avertissement(s) plus ancien(s).');

    const refused = discord.slash('vorlane-mod', {
      options: sub('warn', [member, { type: 3, name: 'raison', value: 'x' }]),
      members: [target],
    });
    assert.deepEqual(await answerOf(refused), {
      type: 4,
      content: 'Vous n’avez pas la permission Discord requise pour cette action.',
    });
    const self = discord.slash('vorlane-mod', {
      options: sub('warn', [
        { ...member, value: MEMBER_ID },
        { type: 3, name: 'raison', value: 'x' },
      ]),
      members: [{}],
      member: moderator,
    });
    await self.callback;
    await discord.waitForMessage((m) => m.content === 'Vous ne pouvez pas vous sanctionner vous-même.');
  },
);

test(
  '/vorlane-mod sanctions within the role hierarchy and purges only recent unpinned messages',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await bot.act('saveModules', { config: modules({ moderation: { enabled: true } }) });
    await bot.act('publishModeration');
    const owner = { id: discord.guild.owner_id, username: 'proprio', permissions: String(1n << 3n) };
    const target = { id: NEWCOMER, username: 'fautif' };
    const member = (id) => ({ type: 6, name: 'membre', value: id });
    const run = (name, options, members = [target]) =>
      discord.slash('vorlane-mod', { options: [{ type: 1, name, options }], members, member: owner });
    const routeOf = (method, path) =>
      discord.waitForRequest((r) => r.method === method && r.path === `/api/v10${path}`);

    run('timeout', [member(NEWCOMER), { type: 4, name: 'minutes', value: 10 }]);
    const timeout = await routeOf('PATCH', `/guilds/${GUILD_ID}/members/${NEWCOMER}`);
    assert.ok(Date.parse(timeout.body.communication_disabled_until) > Date.now() + 9 * 60_000);
    run('kick', [member(NEWCOMER)]);
    await routeOf('DELETE', `/guilds/${GUILD_ID}/members/${NEWCOMER}`);
    run('ban', [member(NEWCOMER), { type: 3, name: 'raison', value: 'Récidive' }]);
    await routeOf('PUT', `/guilds/${GUILD_ID}/bans/${NEWCOMER}`);

    const admin = { id: '400000000000000056', username: 'admin', roles: [ADMIN_ROLE] };
    run('kick', [member(admin.id)], [admin]);
    await discord.waitForMessage((m) => m.content === 'Ce membre a un rôle égal ou supérieur à celui du bot.');

    const kept = [
      discord.postedBefore(GENERAL, 'épinglé', { pinned: true }),
      discord.postedBefore(GENERAL, 'ancien', { ageMs: 20 * 24 * 3600_000 }),
    ];
    discord.postedBefore(GENERAL, 'un');
    discord.postedBefore(GENERAL, 'deux');
    // Ephemeral answers are not part of the channel's history.
    const recent = discord.messages.filter((m) => m.channel_id === GENERAL && !kept.includes(m) && !(m.flags & 64));
    run('purge', [{ type: 4, name: 'nombre', value: 10 }], []);
    const bulk = await routeOf('POST', `/channels/${GENERAL}/messages/bulk-delete`);
    assert.deepEqual([...bulk.body.messages].sort(), recent.map((m) => m.id).sort());
    assert.ok(kept.every((m) => !bulk.body.messages.includes(m.id)));
    await discord.waitForMessage((m) => m.content === `${recent.length} message(s) supprimé(s).`);
  },
);

test(
  'a rules button that gives and takes leaves the member with the roles given and without those taken',
  { timeout: 60_000 },
  async (t) => {
    for (const memberEvents of [false, true]) {
      const bot = await connectedBot(t, { memberEvents });
      const { discord } = bot;
      const rules = {
        enabled: true,
        channelId: ANNOUNCES,
        roleId: MEMBER_ROLE,
        roleIds: [MEMBER_ROLE],
        removeRoleId: NEWCOMER_ROLE,
        removeRoleIds: [NEWCOMER_ROLE],
      };
      await bot.act('saveModules', { config: modules({ rules }) });
      await bot.act('publishRules');
      const button = discord.messages.findLast((m) => m.channel_id === ANNOUNCES).components[0].components[0];
      const member = { id: MEMBER_ID, username: 'membre', roles: [NEWCOMER_ROLE] };
      discord.knownMembers.set(MEMBER_ID, { ...member });
      const answered = async (run) => {
        await run.callback;
        const { original } = discord.interactions.get(run.token);
        return (await discord.waitForMessage((m) => m === original)).content;
      };

      assert.equal(await answered(discord.click(button.custom_id, { member })), 'Vos rôles ont été mis à jour.');
      assert.deepEqual(discord.knownMembers.get(MEMBER_ID).roles, [MEMBER_ROLE], `member events ${memberEvents}`);

      // Discord refuses to take the role: the member is not told that the roles were updated.
      discord.knownMembers.set(MEMBER_ID, { ...member });
      discord.refuseOnce(new RegExp(`/members/${MEMBER_ID}(/roles/${NEWCOMER_ROLE})?$`), {
        status: 403,
        body: { message: 'Missing Permissions', code: 50013 },
      });
      assert.equal(
        await answered(discord.click(button.custom_id, { member })),
        'Le bot n’a pas les permissions Discord nécessaires pour cette action.',
      );
    }
  },
);

test(
  'automatic roles go to new members only, and never take a role given meanwhile',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { memberEvents: true });
    const { discord } = bot;
    await bot.act('saveModules', {
      config: modules({ autorole: { enabled: true, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] } }),
    });
    const rolesOf = (id) => discord.knownMembers.get(id).roles;
    const givenTo = (id) => (r) =>
      r.path.startsWith(`/api/v10/guilds/${GUILD_ID}/members/${id}`) && ['PUT', 'PATCH'].includes(r.method);

    const joining = { id: '400000000000000090', username: 'arrivant', roles: [] };
    discord.memberJoins(joining);
    // Another bot gives a role before the automatic one is given.
    discord.knownMembers.get(joining.id).roles = [NEWCOMER_ROLE];
    await discord.waitForRequest(givenTo(joining.id));
    assert.deepEqual(rolesOf(joining.id).toSorted(), [MEMBER_ROLE, NEWCOMER_ROLE].toSorted());

    // Members the bot never cached: a long-standing one left with no role by a moderator, or changed
    // while holding none, is not a new member passing the screening.
    const yearAgo = new Date(Date.now() - 365 * 24 * 3600_000).toISOString();
    const longStanding = [
      { id: '400000000000000091', username: 'ancien', roles: [], joinedAt: yearAgo },
      { id: '400000000000000092', username: 'ancienne', roles: [], joinedAt: yearAgo },
    ];
    for (const member of longStanding) {
      discord.knownMembers.set(member.id, { ...member });
      discord.dispatch('GUILD_MEMBER_UPDATE', { guild_id: GUILD_ID, ...discord.memberPayload(member) });
    }
    const screened = { id: '400000000000000093', username: 'filtré', roles: [] };
    discord.memberPasses(screened);
    await discord.waitForRequest(givenTo(screened.id));
    for (const member of longStanding) {
      assert.ok(!discord.requests.some(givenTo(member.id)), member.username);
      assert.deepEqual(rolesOf(member.id), []);
    }
  },
);

test(
  'settings damaged on disk do nothing on Discord: each event fails once as the engine’s own, and a member who clicked is told so',
  { timeout: 30_000 },
  async (t) => {
    const bot = await connectedBot(t, { memberEvents: true });
    const { discord, engine } = bot;
    const autorole = { enabled: true, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] };
    const rules = { enabled: true, channelId: ANNOUNCES, roleId: MEMBER_ROLE, roleIds: [MEMBER_ROLE] };
    await bot.act('saveModules', {
      config: modules({ welcome: { enabled: true, channelId: GENERAL }, autorole, rules }),
    });
    await bot.act('saveTickets', { config: ticketSettings });
    const panelButton = async (action) => {
      await bot.act(action);
      return discord.messages.findLast((m) => m.channel_id === ANNOUNCES).components[0].components[0].custom_id;
    };
    const rulesButton = await panelButton('publishRules');
    const ticketButton = await panelButton('publishTicketPanel');
    // One flipped bit in a key of each document: still JSON, no longer settings.
    const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
    db.exec(`UPDATE guild_modules SET config = replace(config, '"departure"', '"departurd"')`);
    db.exec(`UPDATE ticket_settings SET config = replace(config, '"maxOpenPerMember"', '"maxOpenPerMembes"')`);
    db.close();
    const before = discord.requests.length;

    const failed = 'Le moteur n’a pas pu traiter la demande.';
    const errors = (logs) => logs.filter((l) => l.level === 'error').map((l) => l.message);
    const changes = () =>
      discord.requests.slice(before).filter((r) => r.method !== 'GET' && !r.path.includes('/interactions/'));
    discord.memberJoins({ id: NEWCOMER, username: 'nouveau' });
    // The join is over once it failed, or once it acted.
    await engine.waitForStatus((status) => errors(status.logs).length > 0 || changes().length > 0);
    for (const button of [rulesButton, ticketButton])
      assert.deepEqual(await answerOf(discord.click(button)), { type: 4, content: failed }, button);

    assert.deepEqual(errors((await engine.request({ action: 'status' })).data.logs), [
      `Accueil d’un membre : ${failed}`,
      `Interaction Discord : ${failed}`,
      `Interaction Discord : ${failed}`,
    ]);
    assert.deepEqual(
      changes().map((r) => r.path),
      [],
      'no welcome, no role, no ticket channel',
    );
  },
);
