// The interface's pages in the real program, used through its window as a user would: the bot picker,
// the bot page and the settings page, against the real settings database and keyring.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { promisify } from 'node:util';
import { clickElement, typeInto, waitFor } from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

const run = promisify(execFile);

const TOKEN = 'MTIzNDU2Nzg5.test-token.for-the-keyring_0123456789';
const APPLICATION_ID = '123456789012345678';

/** Every file below `folder`, at any depth. */
function filesBelow(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath, entry.name));
}

async function vaultToken(profileId) {
  const { stdout } = await run('secret-tool', [
    'lookup',
    'service',
    'app.vorlane.client',
    'account',
    `private-bot-${profileId}`,
  ]);
  return stdout.trimEnd();
}

describe('the pages of the real program', () => {
  const desktop = programUnderTest();
  const { expectToast, folders } = desktop;
  let page, read, text, waitForText;
  before(() => ({ page, read, text, waitForText } = desktop));
  let profileId;

  const switches = () =>
    read("[...document.querySelectorAll('[role=switch]')].map((s) => s.getAttribute('aria-checked'))");
  const settingSwitch = (row) => `div.setting-row:nth-of-type(${row}) [role=switch]:enabled`;

  test('the bot picker refuses a blank name, then creates the profile and selects it', async () => {
    await clickElement(page, '.bot-picker > button.text-button:enabled');
    await typeInto(page, '.bot-picker input', '   ');
    await clickElement(page, '.bot-picker button[type=submit]');
    await waitForText('.bot-picker [role=alert]', 'Nom de profil invalide.');

    await typeInto(page, '.bot-picker input', 'Équipe');
    await clickElement(page, '.bot-picker button[type=submit]');
    await waitForText('.bot-picker [role=combobox] span', 'Équipe');
    assert.equal(await read("document.querySelector('.bot-picker form') === null"), true, 'the form closes');
    assert.equal(await text('.bot-picker > small:last-child'), '2 profil(s) local(aux)');

    const listed = await page.invoke('list_bots', {});
    assert.equal(listed.value.length, 2);
    assert.deepEqual(listed.value[0], { id: 'legacy', label: 'Mon premier bot' });
    assert.equal(listed.value[1].label, 'Équipe');
    assert.match(listed.value[1].id, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    profileId = listed.value[1].id;
  });

  test('the bot page saves the configuration and puts the token in the keyring only', async () => {
    await clickElement(page, "nav a[href='/bot']");
    const applicationField = 'form input[inputmode=numeric]';
    const tokenField = 'form input[type=password]';
    const submit = 'form button[type=submit]:enabled';

    const refusals = [
      ['12345', TOKEN, 'Identifiant Discord invalide (17 à 20 chiffres).'],
      [APPLICATION_ID, 'with-a-space inside-the-token', 'Format du token invalide.'],
    ];
    for (const [applicationId, token, message] of refusals) {
      await typeInto(page, applicationField, applicationId);
      await typeInto(page, tokenField, token);
      await clickElement(page, submit);
      await expectToast(message);
    }
    assert.deepEqual((await page.invoke('load_config', { botId: profileId })).value, {
      config: null,
      tokenSaved: false,
    });

    await typeInto(page, applicationField, `  ${APPLICATION_ID} `);
    await typeInto(page, tokenField, TOKEN);
    await clickElement(page, 'form input[type=checkbox]');
    await clickElement(page, submit);
    await expectToast('Configuration enregistrée. Le token reste dans le coffre Windows.');
    await waitForText('label.field small', 'Déjà enregistré · laissez vide pour le conserver');
    assert.equal(await read(`document.querySelector("${tokenField}").value`), '');

    const saved = await page.invoke('load_config', { botId: profileId });
    assert.deepEqual(saved.value, {
      config: { applicationId: APPLICATION_ID, guildId: '', memberEvents: true, minimizeToTray: true },
      tokenSaved: true,
    });
    assert.equal(await vaultToken(profileId), TOKEN);
    const files = filesBelow(folders.root);
    assert.ok(
      files.some((file) => file.endsWith(`${path.sep}vorlane.db`)),
      'the settings database is searched',
    );
    assert.deepEqual(
      files.filter((file) => readFileSync(file).includes(TOKEN)),
      [],
      'no file holds the token',
    );
  });

  test('saving again with the token field empty keeps the stored token', async () => {
    await clickElement(page, 'form input[type=checkbox]');
    await clickElement(page, 'form button[type=submit]:enabled');
    await expectToast('Configuration enregistrée. Le token reste dans le coffre Windows.');
    const saved = await page.invoke('load_config', { botId: profileId });
    assert.equal(saved.value.config.memberEvents, false);
    assert.equal(saved.value.tokenSaved, true);
    assert.equal(await vaultToken(profileId), TOKEN);
  });

  test('the settings page saves each preference and reads them back after a reload', async () => {
    await clickElement(page, "nav a[href='/settings']");
    await waitFor(async () => (await switches()).join() === 'true,false,false', 'the loaded preferences');

    const changes = [
      [2, 'false,false,false'],
      [3, 'false,true,false'],
      [4, 'false,true,true'],
    ];
    for (const [row, expected] of changes) {
      await clickElement(page, settingSwitch(row));
      await expectToast('Préférence enregistrée.');
      assert.equal((await switches()).join(), expected);
    }
    const entry = path.join(folders.env.XDG_CONFIG_HOME, 'autostart');
    assert.equal(existsSync(entry) && readdirSync(entry).length, 1, 'one start-up entry');

    await clickElement(page, 'div.setting-row:nth-of-type(1) [role=combobox]:enabled');
    await clickElement(page, "//div[@role='option'][span='Anglais (bêta)']");
    await expectToast('Preference saved.');
    await waitForText('main h2', 'General');

    // A fresh page keeps nothing of the last one: the language comes from the program again, and the
    // profile is chosen anew in the picker.
    await page.execute("localStorage.setItem('vorlane:language', 'fr'); done(true)");
    await page.navigate('vorlane://localhost/settings');
    await waitForText('main h2', 'General');
    await clickElement(page, '.bot-picker [role=combobox]');
    await clickElement(page, "//div[@role='option'][span='Équipe']");
    await waitFor(async () => (await switches()).join() === 'false,true,true', 'the stored preferences');
    assert.deepEqual((await page.invoke('load_preferences', { botId: profileId })).value, {
      language: 'en',
      minimizeToTray: false,
      startWithWindows: true,
      autoStartBot: true,
    });
    assert.equal((await page.invoke('load_preferences', { botId: 'legacy' })).value.autoStartBot, false);
  });

  test('a stored configuration that cannot be read reaches the page as a lasting refusal, others as their sentence', async () => {
    assert.equal((await page.invoke('create_bot', { botId: 'legacy', id: 'damaged', label: 'Abîmé' })).ok, true);
    const db = new DatabaseSync(path.join(folders.env.XDG_DATA_HOME, 'app.vorlane.client', 'vorlane.db'), {
      timeout: 5000,
    });
    try {
      db.exec(`INSERT INTO settings(key, value) VALUES('bot:damaged', '{"applicationId":')`);
    } finally {
      db.close();
    }
    assert.deepEqual(await page.invoke('load_config', { botId: 'damaged' }), {
      ok: false,
      error: { error: 'Configuration invalide.', lasting: true },
      type: 'object',
    });
    assert.deepEqual(await page.invoke('load_config', { botId: 'bad id' }), {
      ok: false,
      error: 'Profil bot invalide.',
      type: 'string',
    });
  });
});
