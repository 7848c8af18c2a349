// The set-up script on machines that have Node.js and npm or lack them, with Debian's tools, npm and
// CMake played by stand-ins that note what they are asked; a stand-in apt-get installs what it is asked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const script = fileURLToPath(new URL('../../scripts/setup.sh', import.meta.url));
// The system's own tools that the script runs, found where Debian puts them.
const tools = ['basename', 'cat', 'cmp', 'cp', 'dirname', 'env', 'grep', 'ln', 'mkdir', 'nproc'];

const notes = '#!/bin/bash\necho "$(basename "$0") $*" >> "$SETUP_NOTES"\n';
const standIns = {
  'dpkg-query': "#!/bin/bash\nprintf 'install ok installed'\n",
  id: '#!/bin/bash\necho 0\n',
  cmake: notes,
  node: notes,
  npm: `${notes}[ "$1" = ci ] && mkdir -p node_modules\nexit 0\n`,
  'apt-get':
    `${notes}for package in "$@"; do\n` +
    '  case "$package" in nodejs) ln -s cmake "$(dirname "$0")/node" ;; npm) ln -s ../npm-stand-in "$(dirname "$0")/npm" ;; esac\n' +
    'done\n',
};

/** A machine whose PATH holds the stand-ins and, of Node.js and npm, only `present`. */
function machine(present) {
  const root = mkdtempSync(path.join(tmpdir(), 'vorlane-setup-'));
  const bin = path.join(root, 'bin');
  mkdirSync(path.join(root, 'project', 'scripts'), { recursive: true });
  mkdirSync(bin);
  copyFileSync(script, path.join(root, 'project', 'scripts', 'setup.sh'));
  writeFileSync(path.join(root, 'project', 'package-lock.json'), '{}');
  for (const tool of tools) symlinkSync(`/usr/bin/${tool}`, path.join(bin, tool));
  const write = (file, text) => {
    writeFileSync(file, text);
    chmodSync(file, 0o755);
  };
  write(path.join(root, 'npm-stand-in'), standIns.npm);
  for (const [name, text] of Object.entries(standIns)) {
    if (name !== 'node' && name !== 'npm') write(path.join(bin, name), text);
    else if (present.includes(name)) write(path.join(bin, name), text);
  }
  return { root, bin, notes: path.join(root, 'notes') };
}

test('the set-up installs Node.js and npm from Debian where either is missing, and only then', () => {
  const cases = [
    { name: 'a fresh machine', present: [], installed: ['nodejs', 'npm'] },
    { name: 'Node.js alone', present: ['node'], installed: ['npm'] },
    { name: 'both, from elsewhere than Debian', present: ['node', 'npm'], installed: [] },
  ];
  for (const { name, present, installed } of cases) {
    const { root, bin, notes: notesFile } = machine(present);
    try {
      const run = spawnSync('/bin/bash', [path.join(root, 'project', 'scripts', 'setup.sh')], {
        env: { PATH: bin, SETUP_NOTES: notesFile },
        encoding: 'utf8',
      });
      assert.equal(run.status, 0, `${name}: ${run.stderr}`);
      const asked = existsSync(notesFile) ? readFileSync(notesFile, 'utf8').trim().split('\n') : [];
      const install = asked.find((line) => line.startsWith('apt-get install')) ?? '';
      const packages = install.split(' ').filter((word) => word && !word.startsWith('-'));
      assert.deepEqual(packages.slice(2), installed, name);
      assert.ok(asked.includes('npm ci --no-audit --no-fund --loglevel=error'), name);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  }
});
