// The web view stays on the program's own page: no road leads it to another origin, and nothing but
// the page's own top-level document reaches the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { clickElement, dropOnWindow, endRun, freshFolders, launch, waitFor, within } from './support/desktop.mjs';

/** A foreign site on the loopback: records every path that a navigation reached. */
async function foreignSite() {
  const reached = [];
  const server = http.createServer((request, response) => {
    reached.push(request.url);
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end('<!doctype html><title>foreign</title><p>foreign</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, reached, close: () => server.close() };
}

describe("the web view keeps to the program's own page", () => {
  let run;
  let folders;
  let site;
  let session;

  before(async () => {
    folders = freshFolders();
    writeFileSync(`${folders.root}/dropped.html`, '<!doctype html><p>dropped</p>');
    site = await foreignSite();
    run = await launch(folders.env);
    session = run.session;
  });

  after(async () => {
    await session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
    await within(run.app.ended, "the program's end").catch(() => {});
    await endRun(run, () => {
      site.close();
      folders.remove();
    });
  });

  /**
   * Runs `attempt` in the page, then makes sure the program has decided on it: a command's round trip
   * passes behind the navigation's decision, and a navigation of the driver's own then loads the page
   * again. Gives how many entries the history gained beyond that reload: a page that the attempt
   * reached would be one.
   */
  async function afterAttempt(name, attempt) {
    const before = await goTo(`vorlane://localhost/?before=${name}`);
    await attempt();
    await session
      .execute("window.__VORLANE__.invoke('list_bots', {}).then(() => done(true), () => done(true))")
      .catch(() => {});
    return (await goTo(`vorlane://localhost/?after=${name}`)) - before - 1;
  }

  /** Loads `url` in the window and waits for its document with the bridge; gives the history's length. */
  async function goTo(url) {
    await session.navigate(url);
    return waitFor(async () => {
      const page = await session.execute(
        'done({ at: location.href, ready: document.readyState, bridge: !!window.__VORLANE__, length: history.length })',
      );
      return page.at === url && page.ready === 'complete' && page.bridge && page.length;
    }, `the page at ${url}`);
  }

  test('refuses every navigation to another origin, whatever its road', async () => {
    const roads = [
      ['script', () => session.execute(`location.href = args[0] + "/script"; done(true)`, [site.origin])],
      ['data-url', () => session.execute(`location.href = "data:text/html,<p>data</p>"; done(true)`)],
      ['same-scheme-other-host', () => session.execute(`location.href = "vorlane://elsewhere/"; done(true)`)],
      [
        'blob-url',
        () =>
          session.execute(`
        location.href = URL.createObjectURL(new Blob(["<p>made by the page</p>"], { type: "text/html" }));
        done(true)`),
      ],
      [
        'link',
        async () => {
          await session.execute(
            `
          const link = Object.assign(document.createElement("a"), { id: "foreign-link", href: args[0] + "/link" });
          link.textContent = "foreign link";
          link.style = "position:fixed;top:0;left:0;z-index:99999;padding:20px;background:#fff";
          document.body.append(link);
          done(true)`,
            [site.origin],
          );
          await clickElement(session, '#foreign-link');
        },
      ],
      ['dropped-link', () => dropOnWindow(`${site.origin}/dropped`)],
      ['dropped-file', () => dropOnWindow(`file://${folders.root}/dropped.html`)],
      [
        'form',
        () =>
          session.execute(
            `
        const form = Object.assign(document.createElement("form"), { method: "post", action: args[0] + "/form" });
        document.body.append(form);
        form.submit();
        done(true)`,
            [site.origin],
          ),
      ],
    ];
    for (const [name, attempt] of roads) {
      assert.equal(await afterAttempt(name, attempt), 0, `${name} left a page in the history`);
    }
    assert.deepEqual(site.reached, []);
  });

  test('opens no new window, from a script or from a link', async () => {
    const opened = await session.execute(`done(window.open(args[0] + "/open") === null)`, [site.origin]);
    assert.equal(opened, true);
    await session.execute(
      `
      const link = Object.assign(document.createElement("a"), { id: "blank-link", href: args[0] + "/blank", target: "_blank" });
      link.textContent = "new window";
      link.style = "position:fixed;top:0;left:0;z-index:99999;padding:20px;background:#fff";
      document.body.append(link);
      done(true)`,
      [site.origin],
    );
    await clickElement(session, '#blank-link');
    await session.execute("window.__VORLANE__.invoke('list_bots', {}).then(() => done(true))");
    assert.deepEqual(await session.command('GET', '/window/handles'), [await session.command('GET', '/window')]);
    assert.deepEqual(site.reached, []);
  });

  test('the content security policy forbids submitting forms', async () => {
    const violated = await session.execute(`
      document.addEventListener("securitypolicyviolation", (event) => done(event.effectiveDirective), { once: true });
      const form = Object.assign(document.createElement("form"), { method: "get", action: "/settings" });
      document.body.append(form);
      form.requestSubmit();`);
    assert.equal(violated, 'form-action');
  });

  test("only the page's own top-level document gets the bridge, and only its messages are heard", async () => {
    const raw = (post) => `
      const channel = ${post}.webkit.messageHandlers.vorlane;
      channel.postMessage(JSON.stringify({ name: "list_bots", args: {} })).then(
        (value) => done({ resolved: String(value) }), (answer) => done(JSON.parse(answer.message)));`;
    const refusal = { ok: false, error: "message refused: it does not come from the program's page" };
    assert.deepEqual(await session.execute(raw('window')), refusal);

    const frame = await session.execute(`
      const frame = document.createElement("iframe");
      document.body.append(frame);
      done({ bridge: frame.contentWindow.__VORLANE__ !== undefined, channel: !!frame.contentWindow.webkit?.messageHandlers?.vorlane })`);
    assert.deepEqual(frame, { bridge: false, channel: true });
    assert.deepEqual(await session.execute(raw("document.querySelector('iframe').contentWindow")), refusal);

    assert.equal((await session.invoke('list_bots', { botId: 'legacy' })).ok, true);
  });
});
