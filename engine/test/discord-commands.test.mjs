import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GUILD_ID, MEMBER_ROLE } from './support/discord-guild.mjs';
import { command, connectedBot, message, publishCommand, trigger } from './support/discord-bot.mjs';

/** The engine's interaction callback, reduced to what the member sees. */
async function answerOf(run) {
  const { type, data } = (await run.callback).body;
  return { type, content: data?.content, ephemeral: ((data?.flags ?? 0) & 64) === 64 };
}

const guildCommands = (discord) => [...discord.commands.values()].filter((c) => c.guild_id === GUILD_ID);

test('a published command is kept by its Discord id: a rename edits it, /ping stays, inspection follows Discord', { timeout: 30_000 }, async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  assert.equal((await bot.engine.request({ action: 'publishPing', guildId: GUILD_ID })).ok, true);

  const saved = await bot.act('saveWorkflow', { draft: command('bonjour', trigger(), [message('Salut')]) });
  const unpublished = await bot.act('inspectWorkflow', { id: saved.id });
  assert.deepEqual(unpublished, { status: 'not_published', checkedAt: unpublished.checkedAt, expectedName: 'bonjour' });
  assert.ok(Date.parse(unpublished.checkedAt) > 0);
  const published = await bot.act('publishWorkflow', { id: saved.id });
  assert.equal(published.publishedRevision, 1);
  assert.equal(published.published.name, 'bonjour');
  const [first] = guildCommands(discord).filter((c) => c.name === 'bonjour');
  assert.equal((await bot.act('inspectWorkflow', { id: saved.id })).status, 'registered');

  const renamed = await bot.act('saveWorkflow', { id: saved.id, expectedRevision: 1, draft: command('salut', trigger(), [message('Salut')]) });
  assert.equal((await bot.act('publishWorkflow', { id: saved.id })).publishedRevision, renamed.revision);
  assert.deepEqual(guildCommands(discord).map((c) => [c.id === first.id, c.name]).sort(), [[false, 'ping'], [true, 'salut']]);
  assert.equal(discord.requests.filter((r) => r.method === 'PUT').length, 0, 'the server’s commands are never overwritten as a whole');

  first.name = 'autre';
  assert.deepEqual(await bot.act('inspectWorkflow', { id: saved.id }).then(({ status, actualName, expectedName }) => ({ status, actualName, expectedName })), {
    status: 'different_name',
    actualName: 'autre',
    expectedName: 'salut',
  });
  discord.commands.delete(first.id);
  assert.equal((await bot.act('inspectWorkflow', { id: saved.id })).status, 'missing');
  await bot.act('publishWorkflow', { id: saved.id });
  assert.deepEqual(guildCommands(discord).map((c) => c.name).sort(), ['ping', 'salut']);
  assert.equal((await bot.act('inspectWorkflow', { id: saved.id })).status, 'registered');
});

test('/bonjour runs its published version, acknowledged at once and answered in the ephemeral reply', { timeout: 30_000 }, async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  const starter = command('bonjour', trigger({ ephemeral: true }), [message('Bonjour {username} ! Bienvenue sur {server}. {count} membres.')]);
  const record = await publishCommand(bot, starter);
  await bot.act('saveWorkflow', { id: record.id, expectedRevision: record.revision, draft: command('bonjour', trigger(), [message('Brouillon')]) });

  const run = discord.slash('bonjour');
  assert.deepEqual(await answerOf(run), { type: 5, content: undefined, ephemeral: true });
  const reply = await discord.waitForMessage((m) => m.content.startsWith('Bonjour'));
  assert.equal(reply.content, 'Bonjour membre ! Bienvenue sur Serveur de test. 42 membres.');
  const edit = discord.requests.find((r) => r.path.endsWith(`/${run.token}/messages/%40original`));
  assert.deepEqual(edit.body.allowed_mentions, { parse: [] });
  assert.ok(!discord.messages.some((m) => m.content === 'Brouillon'), 'the draft never runs');
});

test('a menu waits for the member who ran the command, and the run ends when nobody answers in time', { timeout: 30_000 }, async (t) => {
  const bot = await connectedBot(t, { environment: { VORLANE_INTERACTION_TIMEOUT_MS: '400' } });
  const { discord } = bot;
  const menu = {
    id: 'menu',
    kind: 'menu',
    data: { text: 'Votre choix ?', options: [{ label: 'Option A', value: 'a' }, { label: 'Option B', value: 'b' }] },
  };
  const document = command('choix', trigger(), [menu, { ...message('A retenu'), id: 'a', linked: false }, { ...message('B : {var:selection}'), id: 'b', linked: false }], [
    ['menu', 'choice:a', 'a'],
    ['menu', 'choice:b', 'b'],
  ]);
  await publishCommand(bot, document);

  discord.slash('choix');
  const asked = await discord.waitForMessage((m) => m.content === 'Votre choix ?');
  const menuId = asked.components[0].components[0].custom_id;
  const stranger = discord.click(menuId, { values: ['a'], member: { id: '400000000000000077', username: 'autre' } });
  assert.deepEqual(await answerOf(stranger), { type: 4, content: 'Seul le membre qui a lancé la commande peut répondre.', ephemeral: true });
  const chosen = discord.click(menuId, { values: ['b'] });
  assert.equal((await chosen.callback).body.type, 7, 'the menu message is updated');
  await discord.waitForMessage((m) => m.content === 'B : b');

  discord.slash('choix');
  await discord.waitForMessage((m) => m.content === '❌ Interaction expirée. Relancez la commande.');
  const late = discord.click(menuId, { values: ['a'] });
  assert.equal((await answerOf(late)).content, 'Interaction expirée. Relancez la commande.');
  assert.ok(!discord.messages.some((m) => m.content === 'A retenu'));
});

test('a disabled command, a member outside its roles and a cooldown are refused before anything runs', { timeout: 30_000 }, async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  const guarded = await publishCommand(bot, command('reserve', trigger({ allowedRoles: [MEMBER_ROLE], cooldown: 60 }), [message('Accès accordé')]));
  const asMember = { member: { roles: [MEMBER_ROLE] } };

  assert.deepEqual(await answerOf(discord.slash('reserve')), { type: 4, content: 'Votre rôle ne permet pas d’utiliser cette commande.', ephemeral: true });
  assert.equal((await answerOf(discord.slash('reserve', asMember))).type, 5);
  await discord.waitForMessage((m) => m.content === 'Accès accordé');
  assert.match((await answerOf(discord.slash('reserve', asMember))).content, /^Patientez encore (59|60) s avant de relancer cette commande\.$/);

  await bot.act('setWorkflowEnabled', { id: guarded.id, enabled: false });
  assert.equal((await answerOf(discord.slash('reserve', asMember))).content, 'Cette commande est désactivée.');
  const publishDisabled = await bot.ask('publishWorkflow', { id: guarded.id });
  assert.deepEqual(publishDisabled, { ok: false, error: 'Réactivez cette commande avant de la publier.' });
  assert.equal(discord.messages.filter((m) => m.content === 'Accès accordé').length, 1);
});
